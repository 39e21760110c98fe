// Delivery of an RFC 822 / MIME message into a folder: parsed with GMime, turned into an item
// with its transport headers, bodies (plain, HTML and compressed RTF), recipients and
// attachments. Raises ItemAdd (through the store) and NewMail for an Inbox.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "mailhost/store/messagedata.h"
#include "mailhost/store/messagestore.h"

namespace mailhost {

class Host;
struct ParsedMessage;

// A parsed message as an item's values, made without any lock held (the compressed RTF is
// made here); only the delivery times wait for the item to be stored. The bodies and
// attachments move from the parsed message into the values.
struct PreparedMessage {
  std::vector<SPropValue> head;          // set before the times
  std::vector<SPropValue> bodies;        // set after them
  std::vector<Utf8Text> texts;           // the plain and HTML bodies, set with them
  std::optional<std::int64_t> sentTime;  // FILETIME
  std::vector<PropBag> recipients;
  std::vector<AttachmentRecord> attachments;
};
PreparedMessage prepareMessage(ParsedMessage parsed);

// Fills a new item's data; `received` is the delivery time.
void fillFromPrepared(MessageData& data, PreparedMessage message, std::int64_t received);
void fillFromParsed(MessageData& data, const ParsedMessage& parsed, std::int64_t received);

// The prepared message stored as a new item of the folder, without the NewMail event (the
// caller raises it through Host::deliveredTo once the item is committed, e.g. after a store
// batch).
ItemRecord storePrepared(Host& host, PreparedMessage message, std::int64_t folder);

// Never fails for the content: a malformed message is delivered as well as it can be.
ItemRecord deliverMessage(Host& host, std::string_view raw, std::int64_t folder);
// HostError when the file cannot be read.
ItemRecord deliverFile(Host& host, const std::filesystem::path& file, std::int64_t folder);

}  // namespace mailhost
