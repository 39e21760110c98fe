// Large values (bodies, compressed RTF, long headers) kept apart from the item's property
// blob: saves of other properties leave them as they are, streams read what is asked, and
// older stores move theirs apart when opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mailhost/api/hosterror.h"
#include "mailhost/store/messagedata.h"
#include "mailhost/store/sqlitedb.h"
#include "mailhost/store/storesession.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

// A temporary directory for one test, removed with all its contents when the object is destroyed.
// Any session or store opened on it is therefore scoped to end before it.
class StoreDir {
 public:
  StoreDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template is held in a mutable string
    // and passed by data().
    std::string t = (std::filesystem::temp_directory_path() / "mailhost-large-XXXXXX").string();
    // path is set only when mkdtemp succeeds; otherwise it stays empty.
    if (::mkdtemp(t.data())) path = t;
  }
  ~StoreDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Bytes that differ from place to place, NULs included.
std::string pattern(std::size_t size, int seed) {
  std::string s(size, '\0');
  // 251 is prime and does not divide 7, so the bytes repeat every 251 places and each value 0 to
  // 250 appears, NUL included. With seed 1 the sequence starts 1, 8, 15, and index 36 gives (252 +
  // 1) % 251 = 2.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
  return s;
}

// The tests below expect both values to be stored apart from the blob, so both sizes must stay
// above MessageStore::kApartSize.
const std::string kBody = pattern(100 * 1024, 1);
const std::string kRtf = pattern(40 * 1024, 2);

std::int64_t inboxOf(StoreSession& session) {
  MessageStore& store = session.store();
  // at(0) throws std::out_of_range if the session has no store.
  return store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
}

// A saved item with a subject, a large body and a large compressed RTF.
std::int64_t bigItem(StoreSession& session, const std::string& body = kBody) {
  // The item is saved through the session's message data, so it has an id before any Message
  // object opens it.
  auto data = session.newMessage(inboxOf(session));
  data->set(SPropValue::String(PR_SUBJECT_A, "old"));
  data->set(SPropValue::String(PR_BODY_A, body));
  data->set(SPropValue::Binary(PR_RTF_COMPRESSED, kRtf));
  data->save();
  return data->itemId();
}

std::shared_ptr<Message> openFresh(StoreSession& session, std::int64_t id) {
  // Each call gives a new Message over the item as saved under id.
  return session.messageObject(session.openMessage(id));
}

// Reads chunk bytes at a time until Read fails or gives zero bytes. A failure ends the loop
// quietly, so the caller sees a short result, not an error code.
std::string readAll(Stream& stream, std::size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    ULONG got = 0;
    if (Failed(stream.Read(buffer.data(), static_cast<ULONG>(chunk), &got)) || got == 0) break;
    // Only the bytes received are appended; the last read is usually short.
    out.append(buffer, 0, got);
  }
  return out;
}

}  // namespace

// Each case changes one thing on a freshly opened big item and saves it. The file is then opened
// anew without a session, and the test checks both the full properties and how they are split
// between the blob and the large values.
TEST(LargeValues, ASaveOfOtherPropertiesLeavesThemAsTheyAreThroughReopen) {
  const std::string otherBody = pattern(90 * 1024, 3);
  struct Case {
    const char* name;
    std::function<void(Message&)> change;
    std::optional<std::string> body;  // nullopt: removed
    const char* subject;
  } cases[] = {
      {"subject only",
       [](Message& m) { HrSetOneProp(m, SPropValue::String(PR_SUBJECT_A, "[SPAM] old")); },
       kBody, "[SPAM] old"},
      {"body replaced", [&](Message& m) { HrSetOneProp(m, SPropValue::String(PR_BODY_A, otherBody)); },
       otherBody, "old"},
      {"body made small", [](Message& m) { HrSetOneProp(m, SPropValue::String(PR_BODY_A, "short")); },
       std::string("short"), "old"},
      {"body removed", [](Message& m) { m.DeleteProps({PR_BODY_A}); }, std::nullopt, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory per case, so no case sees another's item.
    StoreDir dir;
    std::int64_t id = 0;
    {
      // The session ends with this block, so its store is closed before the file is opened again
      // below.
      auto session = std::make_shared<StoreSession>(dir.path);
      id = bigItem(*session);
      auto message = openFresh(*session, id);
      c.change(*message);
      ASSERT_EQ(message->SaveChanges(0), S_OK);
    }
    MessageStore reopened(dir.path);
    std::int64_t folder = 0;
    // loadProps sets folder through its reference and returns every property, the large ones
    // included.
    const PropBag props = reopened.loadProps(id, folder);
    EXPECT_EQ(props.string(PR_SUBJECT_A), c.subject);
    // The RTF is checked in every case, also where only the body changed.
    EXPECT_EQ(props.string(PR_RTF_COMPRESSED), kRtf) << "left alone";
    EXPECT_EQ(props.has(PR_BODY_A), c.body.has_value());
    if (c.body) {
      EXPECT_EQ(props.string(PR_BODY_A), *c.body);
    }
    std::vector<LargeValue> large;
    const PropBag inlineProps = reopened.loadInlineProps(id, folder, large);
    // With the subject changed, the 100 KiB body stays above kApartSize, which gives two large
    // values, body and RTF. A 5-byte "short" body, or a removed one, leaves only the RTF, which
    // gives one.
    EXPECT_EQ(large.size(), c.body && c.body->size() > MessageStore::kApartSize ? 2u : 1u);
    // loadInlineProps returns only what the blob holds and hands the large values out through
    // large.
    EXPECT_FALSE(inlineProps.has(PR_RTF_COMPRESSED)) << "kept apart";
  }
}

TEST(LargeValues, AStreamReadsTheStoredValueAsAskedAndNoticesItsReplacement) {
  StoreDir dir;
  auto session = std::make_shared<StoreSession>(dir.path);
  const std::int64_t id = bigItem(*session);
  auto message = openFresh(*session, id);

  std::shared_ptr<Stream> stream;
  // Flags 0 open the stream for reading only.
  ASSERT_EQ(message->OpenStream(PR_BODY_A, 0, stream), S_OK);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(stat, 0), S_OK);
  // Stat gives the stored size before anything is read.
  EXPECT_EQ(stat.cbSize, kBody.size());
  // 102400 bytes in pieces of 1000 take 102 full reads and one of 400, and then a read of 0 ends
  // readAll.
  EXPECT_EQ(readAll(*stream, 1000), kBody) << "in pieces that straddle the read-ahead";
  ASSERT_EQ(stream->Seek(70000, STREAM_SEEK_SET, nullptr), S_OK);
  // One 100000-byte request from offset 70000 gives the remaining 32400 bytes, then 0.
  EXPECT_EQ(readAll(*stream, 100000), kBody.substr(70000));

  SPropTagArray tags;
  ASSERT_EQ(message->GetPropList(0, tags), S_OK);
  // The body is listed even though its value is kept outside the blob.
  EXPECT_NE(std::find(tags.begin(), tags.end(), PR_BODY_A), tags.end());
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end(),
                             [](ULONG a, ULONG b) { return PROP_ID(a) < PROP_ID(b); }));
  std::unique_ptr<SPropValue> inlineValue;
  // GetProps refuses this value, so a stream is the only way to read it.
  EXPECT_EQ(HrGetOneProp(*message, PR_BODY_A, inlineValue), E_OUTOFMEMORY)
      << "too large for GetProps, as before";

  std::shared_ptr<Stream> unread;  // open on the old value, nothing read yet
  ASSERT_EQ(message->OpenStream(PR_BODY_A, 0, unread), S_OK);

  // Written through a stream opened for change: the rest of the old value stays.
  std::shared_ptr<Stream> change;
  ASSERT_EQ(message->OpenStream(PR_BODY_A, MAPI_MODIFY, change), S_OK);
  ULONG written = 0;
  // The new stream starts at offset 0, so these 3 bytes replace the first three of the old 102400
  // and the size stays the same.
  ASSERT_EQ(change->Write("ABC", 3, &written), S_OK);
  ASSERT_EQ(change->Commit(0), S_OK);
  // Commit puts the bytes into the message, and SaveChanges stores them. Only after both do the
  // streams open on the old value fail.
  ASSERT_EQ(message->SaveChanges(0), S_OK);
  // stream was read to its end; seeking back to 0 means the next read would come from the old
  // value.
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  char buffer[4];
  ULONG got = 0;
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &got), MAPI_E_OBJECT_DELETED)
      << "the old value is gone: no mix of old and new bytes";
  // A stream that never read fails the same way on each attempt.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(unread->Read(buffer, sizeof buffer, &got), MAPI_E_OBJECT_DELETED)
        << "a failed read leaves nothing behind to be read next time (" << attempt << ")";

  std::shared_ptr<Stream> again;
  ASSERT_EQ(openFresh(*session, id)->OpenStream(PR_BODY_A, 0, again), S_OK);
  // The new value is the 3 written bytes followed by the rest of the old body.
  EXPECT_EQ(readAll(*again, 4096), "ABC" + kBody.substr(3));
}

TEST(LargeValues, AnOlderStoreMovesThemApartAndKeepsEveryValue) {
  // Both versions lose the largeprops table, and version 1 also loses the announce column and its
  // index.
  for (const char* version : {"1", "2"}) {
    SCOPED_TRACE(std::string("format version ") + version);
    StoreDir dir;
    std::int64_t id = 0;
    PropBag full;
    {
      auto session = std::make_shared<StoreSession>(dir.path);
      id = bigItem(*session);
      std::int64_t folder = 0;
      // Taken from the new store, this holds every value, large ones included, to be written back
      // into the blob.
      full = session->store().loadProps(id, folder);
    }
    {
      // The file as an older host left it: every value in the item's blob.
      SqliteDb db((dir.path / MessageStore::kFileName).string(), false);
      // encode packs every value into one blob, so the item looks as it would with nothing kept
      // apart.
      db.prepare("UPDATE items SET props=? WHERE id=?")->bindBlob(1, full.encode()).bind(2, id).exec();
      db.exec("DROP TABLE largeprops");
      if (std::string(version) == "1") {
        db.exec("DROP INDEX items_unannounced");
        db.exec("ALTER TABLE items DROP COLUMN announce");
      }
      // Lowering the schema value makes MessageStore treat the file as the older format when it
      // opens it.
      db.prepare("UPDATE meta SET value=? WHERE key='schema'")->bind(1, version).exec();
    }
    // The first open moves the values apart. The second checks that opening an already moved store
    // keeps them as they are.
    for (int open = 0; open < 2; ++open) {
      MessageStore store(dir.path);
      std::int64_t folder = 0;
      const PropBag props = store.loadProps(id, folder);
      // The count must match, and each value must match in its bin, l and li fields.
      ASSERT_EQ(props.values().size(), full.values().size());
      for (const auto& [propId, v] : full.values()) {
        const SPropValue* got = props.find(v.ulPropTag);
        ASSERT_TRUE(got) << std::hex << v.ulPropTag;
        EXPECT_EQ(got->bin, v.bin);
        EXPECT_EQ(got->l, v.l);
        EXPECT_EQ(got->li, v.li);
      }
      std::vector<LargeValue> large;
      EXPECT_FALSE(store.loadInlineProps(id, folder, large).has(PR_BODY_A));
      // Body and RTF are both kept apart after the open.
      EXPECT_EQ(large.size(), 2u);
    }
  }
}

// A move gives the item a new id: its large values and attachments go with it unchanged, copied
// piece by piece.
TEST(LargeValues, AMoveKeepsEveryValueAndAttachment) {
  StoreDir dir;
  MessageStore store(dir.path);
  const auto top = store.stores().at(0).id;
  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, "moved"));
  c.props.set(SPropValue::Binary(PR_RTF_COMPRESSED, kRtf));
  // 3 MiB of 'b' followed by two non-ASCII bytes, given as UTF-8 text through utf8Text.
  c.texts.push_back(utf8Text(PR_BODY_A, std::string(3 << 20, 'b') + "\xC3\xBC"));
  AttachmentRecord withData;
  withData.num = 0;
  // 2 MiB of attachment data, far above the 1000 bytes of the small attachment.
  withData.data = pattern(2 << 20, 3);
  withData.hasData = true;
  // hasData is left at its default here, and the loaded record below is expected to have none.
  AttachmentRecord withoutData;
  withoutData.num = 1;
  AttachmentRecord small;  // moved in place, not copied
  small.num = 2;
  small.data = pattern(1000, 5);
  small.hasData = true;
  c.attachments = {withData, withoutData, small};
  const auto rec = store.insertItem(store.defaultFolder(top, olFolderInbox)->id, c);
  // Loaded by the old id, for comparison after the move.
  const ItemContent before = store.loadItem(rec.id);

  const auto moved = store.moveItem(rec.id, store.defaultFolder(top, olFolderDrafts)->id);
  // After the move the old id no longer loads; loadItem throws HostError.
  EXPECT_THROW(store.loadItem(rec.id), HostError);
  const ItemContent after = store.loadItem(moved.id);
  ASSERT_EQ(after.props.values().size(), before.props.values().size());
  for (const auto& [id, v] : before.props.values()) {
    const SPropValue* w = after.props.find(v.ulPropTag);
    ASSERT_TRUE(w) << std::hex << v.ulPropTag;
    EXPECT_TRUE(w->bin == v.bin && w->l == v.l && w->li == v.li) << std::hex << v.ulPropTag;
  }
  // Both large values go with the item under its new id.
  EXPECT_EQ(store.largeValuesOf(moved.id).size(), 2u);
  EXPECT_EQ(store.loadAttachment(moved.id, 0)->data, withData.data);
  const auto none = store.loadAttachment(moved.id, 1);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->hasData) << "no data stays none (NULL), not an empty value";
  EXPECT_EQ(store.loadAttachment(moved.id, 2)->data, small.data);
}

// The work of a check (open, read the first MiB of the body, tag the subject, save) does not
// grow with the body, kept in 8 bits or in Unicode: counted in bytes of blobs read and pages of
// the store file written.
TEST(LargeValues, TheWorkOfACheckDoesNotGrowWithTheBody) {
  // Counts blob bytes read and pages written, as differences of the store's counters.
  struct Work {
    std::int64_t read = 0;
    std::int64_t written = 0;
  };
  for (const bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "Unicode body" : "8-bit body");
    // Builds a store whose body is the given number of MiB, opens it again in a new session and
    // measures one check.
    auto workFor = [unicode](std::size_t megabytes) {
      StoreDir dir;
      std::int64_t id = 0;
      {
        auto session = std::make_shared<StoreSession>(dir.path);
        // megabytes << 20 gives 1048576 bytes for 1 MiB and 8388608 for 8 MiB.
        const std::string body(megabytes << 20, 'x');
        // For the Unicode case the item is saved with an empty 8-bit body, and setText then stores
        // the text form.
        id = bigItem(*session, unicode ? std::string() : body);
        if (unicode) {
          auto data = session->openMessage(id);
          data->setText(utf8Text(PR_BODY_A, body));
          data->save();
        }
      }
      // A new session, so the measured check starts from a freshly opened store.
      auto session = std::make_shared<StoreSession>(dir.path);
      MessageStore& store = session->store();
      // The counters are taken before the open, so only the check's own work is counted.
      const Work before{store.blobBytesRead(), store.pagesWritten()};
      auto message = openFresh(*session, id);
      std::shared_ptr<Stream> stream;
      EXPECT_EQ(message->OpenStream(PR_BODY_A, 0, stream), S_OK);
      std::string head(1 << 20, '\0');
      ULONG got = 0;
      // One read of 1 MiB covers the whole body in the 1 MiB case.
      EXPECT_EQ(stream->Read(head.data(), static_cast<ULONG>(head.size()), &got), S_OK);
      EXPECT_EQ(got, head.size());
      EXPECT_EQ(HrSetOneProp(*message, SPropValue::String(PR_SUBJECT_A, "[SPAM] old")), S_OK);
      EXPECT_EQ(message->SaveChanges(0), S_OK);
      return Work{store.blobBytesRead() - before.read, store.pagesWritten() - before.written};
    };
    const Work one = workFor(1);
    const Work eight = workFor(8);
    // Reading the 1 MiB head must touch at least that many blob bytes.
    EXPECT_GE(one.read, 1 << 20);
    // If the 1 MiB check reads 1.1 MB, the 8 MiB check must stay below 1.65 MB, far under the 8
    // MiB a full read would take.
    EXPECT_LT(eight.read, one.read * 3 / 2) << one.read << " bytes read for 1 MB";
    // The 4 extra pages leave room for a small one.written, where 3/2 of it rounds down to almost
    // nothing.
    EXPECT_LT(eight.written, one.written * 3 / 2 + 4) << one.written << " pages written for 1 MB";
  }
}

}  // namespace mailhost
