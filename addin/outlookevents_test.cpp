/*
 * Drives the event wrappers over an in-process host fixture: each test changes the host's objects,
 * calls pump() so queued events are delivered, then checks which handlers ran and what the host
 * kept. The cases cover cancel write-back, rebinding with ConnectTo, a handler that frees its own
 * wrapper, the items sink's connect and disconnect cycle, its Invoke results and the connect
 * failure text.
 */
#include <gtest/gtest.h>

#include "addin/outlookeventsink.h"
#include "addin/outlookservers.h"
#include "mailhost/app/hostfixture.h"

using namespace mailhost;
using vel::TOutlookExplorer;
using vel::TOutlookItemsEvents;

namespace {

class Plumbing : public ::testing::Test {
 protected:
  std::shared_ptr<Explorer> openExplorer(OlDefaultFolders folder = olFolderInbox) {
    auto e = f.app()->Explorers()->Add(f.folder(folder));
    f.pump();
    return e;
  }
  HostFixture f;
};

}  // namespace

TEST_F(Plumbing, BeforeFolderSwitchCancelReachesTheHost) {
  auto explorer = openExplorer();
  TOutlookExplorer wrapper(explorer);
  auto sent = f.folder(olFolderSentMail);

  // No handler: the host's cancel value stands and the switch happens.
  explorer->SetCurrentFolder(sent);
  f.pump();
  EXPECT_EQ(explorer->CurrentFolder()->EntryID(), sent->EntryID());

  int seen = 0;
  wrapper.OnBeforeFolderSwitch = [&](TOutlookExplorer& s, std::shared_ptr<Dispatch> folder,
                                     bool& cancel) {
    ++seen;
    EXPECT_EQ(&s, &wrapper);
    EXPECT_TRUE(folder);
    // Setting cancel writes true back into the host's argument, so the host stays on Sent Mail, as
    // the check below shows.
    cancel = true;
  };
  explorer->SetCurrentFolder(f.folder(olFolderInbox));
  f.pump();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(explorer->CurrentFolder()->EntryID(), sent->EntryID());
}

TEST_F(Plumbing, WrapperFollowsItsObjectUntilFreedAndMovesWithConnectTo) {
  auto first = openExplorer();
  auto second = openExplorer(olFolderSentMail);
  int activations = 0;
  auto wrapper = std::make_unique<TOutlookExplorer>(first);
  wrapper->OnActivate = [&](TOutlookExplorer&) { ++activations; };
  first->Activate();
  f.pump();
  EXPECT_EQ(activations, 1);

  // ConnectTo first disconnects from the first explorer, so its Activate below no longer counts.
  wrapper->ConnectTo(second);
  first->Activate();
  f.pump();
  EXPECT_EQ(activations, 1);
  second->Activate();
  f.pump();
  EXPECT_EQ(activations, 2);

  // Destroying the wrapper disconnects it; the second explorer's Activate afterwards is not
  // counted.
  wrapper.reset();
  second->Activate();
  f.pump();
  EXPECT_EQ(activations, 2);
}

TEST_F(Plumbing, AHandlerMayFreeItsOwnWrapper) {
  auto explorer = openExplorer();
  auto wrapper = std::make_unique<TOutlookExplorer>(explorer);
  int closes = 0;
  wrapper->OnClose = [&](TOutlookExplorer&) {
    ++closes;
    // Frees the wrapper inside its own handler; this works because InvokeEvent calls a copy of the
    // slot and touches nothing of the wrapper afterwards.
    wrapper.reset();
  };
  explorer->Close();
  f.pump();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(wrapper);
}

TEST_F(Plumbing, ItemsSinkDeliversItemAddAndStopsWhenFreed) {
  auto inbox = f.folder(olFolderInbox);
  std::vector<std::string> subjects;
  auto sink = std::make_unique<TOutlookItemsEvents>();
  sink->OnItemAdd = [&](TOutlookItemsEvents&, std::shared_ptr<Dispatch> item) {
    subjects.push_back(QueryInterface<OutlookItem>(item)->Subject());
  };
  sink->Connect(inbox->Items());
  EXPECT_TRUE(sink->Connected());
  f.addMail(inbox, "one");
  f.pump();
  sink->Disconnect();
  f.addMail(inbox, "two");
  f.pump();
  sink->Connect(inbox->Items());
  sink->Connect(inbox->Items());  // a second connect drops the first: one event, not two
  f.addMail(inbox, "three");
  f.pump();
  sink.reset();
  f.addMail(inbox, "four");
  f.pump();
  // Only "one" and "three" arrive: "two" was added while disconnected and "four" after the sink
  // was freed.
  EXPECT_EQ(subjects, (std::vector<std::string>{"one", "three"}));
}

TEST_F(Plumbing, ItemsSinkResults) {
  TOutlookItemsEvents sink;
  std::vector<Variant> none;
  // DispIDs the items interface does not handle, such as these two, are answered with
  // DISP_E_MEMBERNOTFOUND by DoInvoke.
  EXPECT_EQ(sink.Invoke(0xF004, none), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(sink.Invoke(0x1234, none), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(sink.Invoke(dispid::ItemRemove, none), S_OK);  // empty slot: skipped
  sink.OnItemRemove = [](TOutlookItemsEvents&) { throw std::runtime_error("handler failed"); };
  // Invoke catches the handler's exception and returns a failing HRESULT, E_FAIL for an exception
  // that is not a HostError.
  EXPECT_TRUE(Failed(sink.Invoke(dispid::ItemRemove, none)));
  // Never connected: disconnecting touches nothing.
  EXPECT_NO_THROW(sink.Disconnect());
  EXPECT_FALSE(sink.Connected());
}

TEST_F(Plumbing, ConnectFailureNamesTheSink) {
  TOutlookItemsEvents sink;
  sink.Name = "InboxWatcher";
  try {
    sink.Connect(f.folder(olFolderInbox));  // a folder raises no item events
    FAIL() << "connected to a folder";
  } catch (const vel::ESinkConnect& e) {
    // rfind with position 0 matches only at the start, so this checks that the text begins with
    // the sink's Name and the CR; the cause follows it.
    EXPECT_EQ(std::string(e.what()).rfind("Unable to connect InboxWatcher.\r", 0), 0u) << e.what();
  }
  EXPECT_FALSE(sink.Connected());
}
