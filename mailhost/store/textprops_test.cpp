// Texts in their two forms: the Unicode the store keeps and the 8-bit view of an ANSI
// program, over items of this version and over items written by earlier versions (8-bit).
#include "mailhost/store/textprops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/base/ansitext.h"
#include "mailhost/api/hosterror.h"
#include "mailhost/store/messagedata.h"
#include "mailhost/store/storesession.h"

namespace mailhost {
namespace {

// "Привет" (hello) and "日本" (Japan) in UTF-8.
const std::string kRussian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";
// "Grüße €" in UTF-8 and in Windows-1252.
const std::string kLatin =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC";
const std::string kLatin8 =
    "Gr\xFC\xDF"
    "e \x80";

class StoreDir {
 public:
  StoreDir() {
    std::string t = (std::filesystem::temp_directory_path() / "mailhost-text-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~StoreDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::int64_t inboxOf(MessageStore& store) {
  return store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
}

std::string text8(MessageData& data, ULONG tag) {
  const auto v = data.get(tag);
  return v ? v->bin : "(none)";
}

std::string textW(MessageData& data, ULONG tag) {
  const auto v = data.get(CHANGE_PROP_TYPE(tag, PT_UNICODE));
  return v ? utf16ToUtf8(v->bin) : "(none)";
}

}  // namespace

TEST(TextProps, Utf16RoundTripAndBadInput) {
  for (const std::string& s : {std::string(), kRussian, kJapanese, kLatin,
                               std::string("\xF0\x9F\x93\xA7 mail")})  // outside the BMP
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s);
  EXPECT_EQ(utf8ToUtf16("A"), std::string("A\0", 2));
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("a\xFF"
                                    "b")),
            "a\xEF\xBF\xBD"
            "b")
      << "bad UTF-8";
  EXPECT_EQ(utf16ToUtf8(std::string("\x00\xD8"
                                    "b\0",
                                    4)),
            "\xEF\xBF\xBD"
            "b")
      << "lone surrogate";
}

TEST(TextProps, EachFormReadsAsTheOther) {
  const SPropValue unicode = unicodeValue(PR_SUBJECT_A, kRussian + " " + kLatin);
  EXPECT_EQ(unicode.ulPropTag, CHANGE_PROP_TYPE(PR_SUBJECT_A, PT_UNICODE));
  EXPECT_EQ(stringAs(unicode, PT_STRING8)->bin, "?????? " + kLatin8)
      << "what the code page lacks becomes '?'";
  EXPECT_EQ(stringAs(unicode, PT_STRING8)->ulPropTag, PR_SUBJECT_A);
  EXPECT_EQ(stringAs(unicode, PT_BINARY)->bin, "?????? " + kLatin8);
  const SPropValue ansi = SPropValue::String(PR_SUBJECT_A, kLatin8);
  EXPECT_EQ(utf16ToUtf8(stringAs(ansi, PT_UNICODE)->bin), kLatin);
  EXPECT_EQ(textUtf8(ansi), kLatin);
  EXPECT_EQ(textUtf8(unicode), kRussian + " " + kLatin);
  EXPECT_FALSE(stringAs(SPropValue::Binary(PR_RTF_COMPRESSED, "x"), PT_UNICODE));
  EXPECT_FALSE(stringAs(SPropValue::Long(PR_MESSAGE_FLAGS, 1), PT_STRING8));
}

// The conversions made in pieces give what the whole conversion gives, wherever a piece edge
// falls: inside a surrogate pair, a UTF-8 sequence, a CR LF, or after a last odd byte.
TEST(TextProps, ConversionsInPiecesMatchTheWholeAtEveryEdge) {
  const std::string emoji = "\xF0\x9F\x93\xA7";  // outside the BMP: a surrogate pair
  const std::string utf8 = "a\r\n" + kRussian + "\r\n" + emoji + kLatin + "\xFF" + kJapanese +
                           emoji + "\r\n" + "\xE6\x97";  // bad byte, cut sequence at the end
  const std::string utf16 = utf8ToUtf16(utf8);
  const std::string loneHigh = std::string("a\0\x3D\xD8", 4);  // high surrogate at the end
  const std::string loneLow = std::string("\x00\xDC", 2) + utf16;
  const std::string highThenText = std::string("\x3D\xD8", 2) + utf16;
  for (const std::string& text :
       {utf16, utf16 + "x", loneHigh, loneHigh + "x", loneLow, highThenText, std::string()}) {
    std::string whole;
    EXPECT_EQ(utf16ToAnsi(text, whole), 0u);
    ASSERT_EQ(whole, vel::Utf8ToAnsi(utf16ToUtf8(text))) << "as through UTF-8";
    for (std::size_t piece : {1, 2, 3, 4, 5, 7, 64}) {
      std::string out, carry;
      for (std::size_t at = 0; at < text.size(); at += piece) {
        carry += text.substr(at, piece);
        const bool last = at + piece >= text.size();
        carry.erase(0, carry.size() - utf16ToAnsi(carry, out, last));
      }
      EXPECT_EQ(out, whole) << "pieces of " << piece << " bytes";
    }
  }
  for (const std::string& text : {utf8, std::string(100, 'x'), std::string()}) {
    const std::string whole = utf8ToUtf16(text);
    EXPECT_EQ(utf16Size(text), whole.size());
    for (std::size_t piece : {1, 2, 3, 5, 9, 13, 4096}) {
      std::string out;
      const auto made = utf8ToUtf16InPieces(text, piece, [&](std::string_view p) { out += p; });
      EXPECT_EQ(out, whole) << "pieces of " << piece << " bytes";
      EXPECT_EQ(made, whole.size());
    }
  }
}

// An ANSI program writes back what it read with its own changes: a tag put before it or
// taken off, text around it or replaced inside. The Unicode it left unchanged stays.
TEST(TextProps, AnAnsiWriteKeepsTheUnicodeItLeftAlone) {
  const std::string mail = "\xF0\x9F\x93\xA7";  // outside the BMP: a surrogate pair, one '?'
  const struct {
    const char* name;
    std::string old;       // UTF-8
    std::string written;   // Windows-1252
    std::string expected;  // UTF-8
  } cases[] = {
      {"tag put before", kRussian, "[SPAM: BLAST] ??????", "[SPAM: BLAST] " + kRussian},
      {"tag taken off", "[SPAM:USER] " + kRussian, "??????", kRussian},
      {"reason tag put before", kRussian + " " + kLatin,
       "**Spamlanguage: Russian** ?????? " + kLatin8,
       "**Spamlanguage: Russian** " + kRussian + " " + kLatin},
      {"reason tag taken off", "**Blacklist-Entry a@b.example** " + kJapanese, "??", kJapanese},
      {"tag taken off a tagged tag", "[SPAM] [SPAM] " + kJapanese, "[SPAM] ??",
       "[SPAM] " + kJapanese},
      {"text after", kJapanese + " x", "?? x\r\n-- checked", kJapanese + " x\r\n-- checked"},
      {"text on both sides", kRussian, "[x] ?????? [y]", "[x] " + kRussian + " [y]"},
      {"replaced in the middle", kRussian + " a " + kJapanese, "?????? bc ??",
       kRussian + " bc " + kJapanese},
      {"one letter replaced", kRussian, "??X???", "\xD0\x9F\xD1\x80X\xD0\xB2\xD0\xB5\xD1\x82"},
      {"changed at the end", kRussian + " a", "?????? b", kRussian + " b"},
      {"written anew", kRussian, "other text", "other text"},
      {"written anew, same length", kJapanese, "ab", "ab"},
      {"empty old text", "", "new", "new"},
      {"empty new text", kRussian, "", ""},
      {"surrogate pair kept behind a tag", mail + " " + kRussian, "[SPAM] ? ??????",
       "[SPAM] " + mail + " " + kRussian},
      {"surrogate pairs around a word taken out", mail + " x " + mail, "? ?", mail + " " + mail},
      {"Latin text is written as it is", kLatin, "[SPAM] " + kLatin8, "[SPAM] " + kLatin},
      {"Latin tag taken off", "[SPAM] " + kLatin, kLatin8, kLatin},
      {"ASCII text is written as it is", "Hello", "[SPAM] Hel?o", "[SPAM] Hel?o"},
  };
  for (const auto& c : cases) {
    const SPropValue old = unicodeValue(PR_BODY_A, c.old);
    const SPropValue now = ansiWriteOverUnicode(old, SPropValue::String(PR_BODY_A, c.written));
    EXPECT_EQ(now.ulPropTag, CHANGE_PROP_TYPE(PR_BODY_A, PT_UNICODE)) << c.name;
    EXPECT_EQ(utf16ToUtf8(now.bin), c.expected) << c.name;
    EXPECT_EQ(stringAs(now, PT_STRING8)->bin, c.written) << c.name << ": reads back as written";
  }
}

// Items of this version keep Unicode; items written by earlier versions (8-bit texts, no
// Unicode) open and keep working, in both forms, through a reopen of the store.
TEST(TextProps, ItemsOfBothVersionsReadAndWriteInBothForms) {
  StoreDir dir;
  std::int64_t oldItem = 0, newItem = 0;
  const std::string bigBody = std::string(40 * 1024, 'x') + kRussian;  // kept apart
  {
    MessageStore store(dir.path);
    ItemContent old;  // as earlier versions wrote it
    old.props.set(SPropValue::String(PR_SUBJECT_A, kLatin8 + " ??"));
    old.props.set(SPropValue::String(PR_SENDER_NAME_A, "J\xF6rg"));
    old.props.set(SPropValue::String(PR_BODY_A, "????, " + kLatin8));
    old.props.set(SPropValue::String(PR_TRANSPORT_MESSAGE_HEADERS_A,
                                     "From: =?UTF-8?B?SsO2cmc=?= <j@x.example>\r\n"
                                     "Subject: =?UTF-8?B?R3LDvMOfZSDigqwg5pel5pys?=\r\n"));
    oldItem = store.insertItem(inboxOf(store), old).id;
    EXPECT_EQ(store.summary(oldItem)->subject, kLatin + " " + kJapanese)
        << "the list takes what the code page lacked from the arrived header";
    ItemContent now;
    now.props.set(unicodeValue(PR_SUBJECT_A, kJapanese));
    now.props.set(unicodeValue(PR_SENDER_NAME_A, kRussian));
    now.props.set(unicodeValue(PR_BODY_A, bigBody));
    newItem = store.insertItem(inboxOf(store), now).id;
    const auto s = store.summary(newItem);
    EXPECT_EQ(s->subject, kJapanese);
    EXPECT_EQ(s->from, kRussian);
  }
  auto session = std::make_shared<StoreSession>(dir.path);
  auto old = session->openMessage(oldItem);
  EXPECT_EQ(text8(*old, PR_SUBJECT_A), kLatin8 + " ??");
  EXPECT_EQ(textW(*old, PR_SUBJECT_A), kLatin + " ??");
  EXPECT_EQ(textW(*old, PR_BODY_A), "????, " + kLatin);
  old->set(SPropValue::String(PR_SUBJECT_A, "[SPAM] " + kLatin8));
  old->save();
  EXPECT_EQ(old->get(PR_SUBJECT_A)->ulPropTag, PR_SUBJECT_A) << "an 8-bit item stays 8-bit";

  auto now = session->openMessage(newItem);
  EXPECT_EQ(text8(*now, PR_SUBJECT_A), "??");
  EXPECT_EQ(text8(*now, PR_SENDER_NAME_A), "??????");
  EXPECT_EQ(text8(*now, PR_BODY_A), std::string(40 * 1024, 'x') + "??????")
      << "a value kept apart reads in the other form too";
  std::shared_ptr<Unknown> unknown;
  auto message = session->messageObject(now);
  ASSERT_EQ(message->OpenProperty(PR_BODY_A, iid::IStream, 0, 0, unknown), S_OK);
  auto stream = std::dynamic_pointer_cast<Stream>(unknown);
  ASSERT_TRUE(stream);
  std::string streamed(bigBody.size(), '\0');
  ULONG got = 0;
  ASSERT_EQ(stream->Read(streamed.data(), static_cast<ULONG>(streamed.size()), &got), S_OK);
  streamed.resize(got);
  EXPECT_EQ(streamed, std::string(40 * 1024, 'x') + "??????");
  now->set(SPropValue::String(PR_SUBJECT_A, "[SPAM: BLAST] ??"));
  now->save();
  auto reopened = std::make_shared<StoreSession>(dir.path)->openMessage(newItem);
  EXPECT_EQ(textW(*reopened, PR_SUBJECT_A), "[SPAM: BLAST] " + kJapanese);
  EXPECT_EQ(text8(*reopened, PR_SUBJECT_A), "[SPAM: BLAST] ??");
  EXPECT_EQ(session->store().summary(newItem)->subject, "[SPAM: BLAST] " + kJapanese);
}

// A text given in UTF-8 is stored as the same Unicode value as one given in UTF-16, apart or
// in the item's blob, and reads the same before and after the save.
TEST(TextProps, ATextGivenInUtf8IsStoredAsItsUnicodeValue) {
  StoreDir dir;
  auto session = std::make_shared<StoreSession>(dir.path);
  const std::string big = std::string(20000, 'x') + kRussian + "\xF0\x9F\x93\xA7" + kLatin;
  for (const std::string& text : {kRussian + kLatin, big}) {
    const std::size_t size = text.size();
    auto viaUtf8 = session->newMessage(inboxOf(session->store()));
    viaUtf8->setText(utf8Text(PR_BODY_A, text));
    auto viaUtf16 = session->newMessage(inboxOf(session->store()));
    viaUtf16->set(unicodeValue(PR_BODY_A, text));
    EXPECT_EQ(textW(*viaUtf8, PR_BODY_A), text) << size << ": before the save";
    viaUtf8->setText(utf8Text(PR_BODY_A, text));
    viaUtf8->save();
    viaUtf16->save();
    EXPECT_EQ(viaUtf8->storedValue(CHANGE_PROP_TYPE(PR_BODY_A, PT_UNICODE)).has_value(),
              size > 10000)
        << size << ": kept apart when large";
    for (ULONG tag : {PR_BODY_A, CHANGE_PROP_TYPE(PR_BODY_A, PT_UNICODE), PR_MESSAGE_SIZE}) {
      auto a = session->openMessage(viaUtf8->itemId())->get(tag);
      auto b = session->openMessage(viaUtf16->itemId())->get(tag);
      ASSERT_TRUE(a && b) << size << ", " << std::hex << tag;
      EXPECT_EQ(a->bin, b->bin) << size << ", " << std::hex << tag;
      EXPECT_EQ(a->l, b->l) << size << ", " << std::hex << tag;
    }
  }
}

// An ANSI program reads a large Unicode value through a stream in its code page, made as far as
// it reads; GetProps answers by the size of that form; a stream whose value is written again
// fails rather than serving what is gone.
TEST(TextProps, AnAnsiStreamOverAUnicodeValue) {
  StoreDir dir;
  auto session = std::make_shared<StoreSession>(dir.path);
  const std::string emoji = "\xF0\x9F\x93\xA7";
  std::string body;
  for (int i = 0; i < 30000; ++i) body += i % 1000 == 999 ? emoji + kRussian : std::string("ab");
  std::string ansi;
  utf16ToAnsi(utf8ToUtf16(body), ansi);
  // Over twice the limit in UTF-16, a fourth of it in its 8-bit form: the form is counted.
  std::string medium;
  for (int i = 0; i < 9000; ++i) medium += emoji;
  auto make = [&](const std::string& text) {
    auto data = session->newMessage(inboxOf(session->store()));
    data->setText(utf8Text(PR_BODY_A, text));
    data->save();
    return data->itemId();
  };
  const std::int64_t bigId = make(body);
  auto message = session->messageObject(session->openMessage(make(medium)));
  std::unique_ptr<SPropValue> value;
  ASSERT_EQ(HrGetOneProp(*message, PR_BODY_A, value), S_OK) << "its 8-bit form fits";
  EXPECT_EQ(value->bin, std::string(9000, '?'));

  message = session->messageObject(session->openMessage(bigId));
  EXPECT_EQ(HrGetOneProp(*message, PR_BODY_A, value), E_OUTOFMEMORY);
  std::shared_ptr<Stream> stream, unread;
  ASSERT_EQ(message->OpenStream(PR_BODY_A, 0, stream), S_OK);
  ASSERT_EQ(message->OpenStream(PR_BODY_A, 0, unread), S_OK);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(stat, 0), S_OK);
  EXPECT_EQ(stat.cbSize, ansi.size());
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{ansi.size() - 10}, std::uint64_t{3}}) {
    ASSERT_EQ(stream->Seek(static_cast<std::int64_t>(at), STREAM_SEEK_SET, nullptr), S_OK);
    std::string got(ansi.size(), '\0');
    ULONG n = 0;
    ASSERT_EQ(stream->Read(got.data(), static_cast<ULONG>(got.size()), &n), S_OK);
    got.resize(n);
    EXPECT_EQ(got, ansi.substr(at)) << at;
  }

  auto data = session->openMessage(bigId);
  data->setText(utf8Text(PR_BODY_A, "new"));
  data->save();
  EXPECT_EQ(unread->Stat(stat, 0), MAPI_E_OBJECT_DELETED);
  char buffer[4];
  ULONG n = 0;
  EXPECT_EQ(unread->Read(buffer, sizeof buffer, &n), MAPI_E_OBJECT_DELETED);
}

}  // namespace mailhost
