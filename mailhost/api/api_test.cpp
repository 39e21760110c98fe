/*
 * Unit tests for the api's value types and registries: GUID parsing, formatting and creation,
 * Variant conversions and date formatting, the one-property helpers over a fake property object,
 * the per-thread initialize count, the class and running-object registries behind CreateOleObject,
 * and QueryInterface on an object that implements nothing beyond Dispatch. The fakes sit in
 * anonymous namespaces and each test builds its own instances. The Rot test revokes what it
 * registers, so the class is unregistered again when it ends.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <thread>

#include "mailhost/api/addin.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"

using namespace mailhost;

TEST(Guid, ParsesAndFormats) {
  // The braced upper-case form and the bare lower-case form both parse; a last group one digit
  // short, a '+' where a dash belongs, and the empty string each fail.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"{0006F03A-0000-0000-C000-000000000046}", true},
      {"0006f03a-0000-0000-c000-000000000046", true},
      {"{0006F03A-0000-0000-C000-00000000004}", false},
      {"{0006F03A-0000-0000+C000-000000000046}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto g = Guid::parse(c.text);
    EXPECT_EQ(g.has_value(), c.ok) << c.text;
  }
  // Formatting always adds braces and upper-cases the digits, so a bare lower-case input comes
  // back in the braced form.
  EXPECT_EQ(Guid::fromString("0006f03a-0000-0000-c000-000000000046").toString(),
            "{0006F03A-0000-0000-C000-000000000046}");
  EXPECT_NE(Guid::create(), Guid::create());
  // fromString turns parse's nullopt into a HostError instead of returning an empty value.
  EXPECT_THROW(Guid::fromString("nonsense"), HostError);
}

TEST(Variant, ConvertsLikeLateBinding) {
  EXPECT_EQ(Variant().toString(), "");
  EXPECT_EQ(Variant(42).toString(), "42");
  // Booleans format as True, and both "true" and "False" are accepted as text for toBool.
  EXPECT_EQ(Variant(true).toString(), "True");
  EXPECT_EQ(Variant("17").toInt(), 17);
  EXPECT_TRUE(Variant("true").toBool());
  EXPECT_FALSE(Variant("False").toBool());
  // 45000.5 is half a day past day 45000, hence the 12:00:00 time; serial 2 is two days after the
  // serial-0 date of 1899-12-30.
  EXPECT_EQ(Variant(DateTime{45000.5}).toString(), "2023-03-15 12:00:00");
  EXPECT_EQ(Variant(DateTime{2}).toString(), "1900-01-01 00:00:00");
  // Text that is not a number, and a non-object asked for its object, each throw HostError.
  EXPECT_THROW(Variant("abc").toInt(), HostError);
  EXPECT_THROW(Variant(1).toObject(), HostError);
  EXPECT_TRUE(Variant().isNothing());
  // A null object pointer counts as Nothing, just as an empty Variant does.
  EXPECT_TRUE(Variant(std::shared_ptr<Dispatch>()).isNothing());
}

// A Date reads as a day counted down from the serial (so the time of day is never negative) and
// the time in whole seconds, held at 23:59:59 rather than rolled into the next day.
TEST(Variant, FormatsDates) {
  // Worked: -1.25 counts down to day -2, two days before 1899-12-30, which leaves +0.75 of a day,
  // or 18:00; 45000.999999 is about 86399.91 seconds into its day, which is held at 23:59:59
  // instead of becoming midnight.
  struct Case {
    double serial;
    const char* text;
  } cases[] = {
      {0, "1899-12-30 00:00:00"},
      {-1.25, "1899-12-28 18:00:00"},
      {-1e-12, "1899-12-29 23:59:59"},
      {60, "1900-02-28 00:00:00"},
      {61, "1900-03-01 00:00:00"},
      {36585.5, "2000-02-29 12:00:00"},
      {45000.99999, "2023-03-15 23:59:59"},
      {45000.999999, "2023-03-15 23:59:59"},
      {2958465.99999999, "9999-12-31 23:59:59"},
      {2958466, "10000-01-01 00:00:00"},
      {-693594, "0000-12-31 00:00:00"},
      {11274306.5, "32767-12-31 12:00:00"},
      {-12661858.75, "-32767-01-01 06:00:00"},
      // Past the calendar's ends a date is held at them; NaN is the empty date.
      {11274307, "32767-12-31 23:59:59"},
      {-12661860, "-32767-01-01 00:00:00"},
      {1e19, "32767-12-31 23:59:59"},
      {-1e19, "-32767-01-01 00:00:00"},
      {std::numeric_limits<double>::infinity(), "32767-12-31 23:59:59"},
      {-std::numeric_limits<double>::infinity(), "-32767-01-01 00:00:00"},
      {std::numeric_limits<double>::quiet_NaN(), "1899-12-30 00:00:00"},
  };
  // Each failure also prints its serial, so the failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(Variant(DateTime{c.serial}).toString(), c.text) << c.serial;
}

namespace {

// Keeps properties in a map keyed by tag. GetProps returns one value per requested tag, in request
// order. A tag it lacks comes back as an error value carrying MAPI_E_NOT_FOUND, and the whole call
// then returns MAPI_W_ERRORS_RETURNED.
class FakeProp : public MAPIProp {
 public:
  std::map<ULONG, SPropValue> bag;
  HRESULT GetProps(const SPropTagArray& tags, ULONG, std::vector<SPropValue>& values) override {
    values.clear();
    HRESULT r = S_OK;
    for (ULONG t : tags) {
      auto it = bag.find(t);
      if (it == bag.end()) {
        values.push_back(SPropValue::Error(t, MAPI_E_NOT_FOUND));
        r = MAPI_W_ERRORS_RETURNED;
      } else {
        values.push_back(it->second);
      }
    }
    return r;
  }
  HRESULT GetPropList(ULONG, SPropTagArray&) override { return E_NOTIMPL; }
  HRESULT SetProps(const std::vector<SPropValue>& values) override {
    // A later value with the same tag replaces the earlier one.
    for (const auto& v : values) bag[v.ulPropTag] = v;
    return S_OK;
  }
  HRESULT DeleteProps(const SPropTagArray&) override { return E_NOTIMPL; }
  // Every property open fails with not-found, and the test expects OpenStream to report that same
  // code.
  HRESULT OpenProperty(ULONG, const Guid&, ULONG, ULONG, std::shared_ptr<Unknown>&) override {
    return MAPI_E_NOT_FOUND;
  }
  HRESULT SaveChanges(ULONG) override { return S_OK; }
  HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>&, ULONG, SPropTagArray&) override {
    return E_NOTIMPL;
  }
};

}  // namespace

TEST(Mapi, OnePropHelpers) {
  FakeProp p;
  std::unique_ptr<SPropValue> v;
  // Before any set, the lookup fails and leaves the out pointer empty.
  EXPECT_EQ(HrGetOneProp(p, PR_SUBJECT_A, v), MAPI_E_NOT_FOUND);
  EXPECT_FALSE(v);
  EXPECT_EQ(HrSetOneProp(p, SPropValue::String(PR_SUBJECT_A, "hello")), S_OK);
  ASSERT_EQ(HrGetOneProp(p, PR_SUBJECT_A, v), S_OK);
  EXPECT_EQ(v->bin, "hello");
  std::shared_ptr<Stream> s;
  EXPECT_EQ(p.OpenStream(PR_BODY_A, 0, s), MAPI_E_NOT_FOUND);
}

TEST(Mapi, InitializeIsCountedPerThread) {
  // The count must start at 0 on this thread, so no earlier test may leave MAPI initialized here.
  EXPECT_EQ(MAPIInitializeCount(), 0);
  MAPIInitialize();
  MAPIInitialize();
  int other = -1;
  // A new thread sees its own count of 0, while this thread's count stays at 2.
  std::thread([&] { other = MAPIInitializeCount(); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(MAPIInitializeCount(), 2);
  MAPIUninitialize();
  MAPIUninitialize();
  MAPIUninitialize();  // unbalanced extra call stays at 0
  EXPECT_EQ(MAPIInitializeCount(), 0);
}

namespace {
class Thing : public Dispatch {};
}  // namespace

TEST(Rot, RunningObjectElseCreate) {
  std::shared_ptr<Unknown> out;
  // With nothing registered, the running-object lookup and direct creation each fail, and each has
  // its own code.
  EXPECT_EQ(GetActiveObject(clsid::OutlookApplication, out), MK_E_UNAVAILABLE);
  EXPECT_EQ(CoCreateInstance(clsid::OutlookApplication, out), REGDB_E_CLASSNOTREG);
  int created = 0;
  RegisterClassCreator(clsid::OutlookApplication, kOutlookApplicationProgId, [&] {
    ++created;
    return std::make_shared<Thing>();
  });
  // The lower-case ProgID still resolves, and with no running object the creator is called exactly
  // once.
  auto fresh = CreateOleObject("outlook.application");
  EXPECT_TRUE(fresh);
  EXPECT_EQ(created, 1);
  auto running = std::make_shared<Thing>();
  auto cookie = RegisterActiveObject(clsid::OutlookApplication, running);
  // Once an object is registered as running, CreateOleObject returns that object, and the creator
  // count stays at 1.
  EXPECT_EQ(CreateOleObject("Outlook.Application"), running);
  EXPECT_EQ(created, 1);
  RevokeActiveObject(cookie);
  RevokeClassCreator(clsid::OutlookApplication);
  // With both the running object and the creator revoked, creation throws HostError.
  EXPECT_THROW(CreateOleObject("Outlook.Application"), HostError);
}

TEST(Dispatch, QueryInterfaceFailsForOtherInterfaces) {
  std::shared_ptr<Dispatch> thing = std::make_shared<Thing>();
  // Thing is a bare Dispatch, so the cast to MailItem fails and any property read throws.
  EXPECT_THROW(QueryInterface<MailItem>(thing), HostError);
  EXPECT_EQ(QueryInterface<Dispatch>(Variant(thing)), thing);
  EXPECT_THROW(thing->GetProperty("Subject"), HostError);
  EXPECT_TRUE(SameName("EntryID", "entryid"));
}
