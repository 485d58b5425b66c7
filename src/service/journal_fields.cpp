#include "service/journal_fields.h"

#include <charconv>

#include "journal/row_text.h"
#include "service/event_line.h"

namespace rocof {

Priority priorityOf(const EventNotice& notice) {
  switch (notice.kind) {
    case EventKind::VectorTrip:
    case EventKind::RocofTrip:
    case EventKind::LineError:
    case EventKind::Overflow:
    case EventKind::Rejected:
    case EventKind::LogGap:
      return Priority::Warning;
    case EventKind::PortLost:
      return Priority::Error;
    case EventKind::PortBack:
      return Priority::Notice;
    case EventKind::End:
      return notice.failed ? Priority::Error : Priority::Info;
    case EventKind::Start:
      break;
  }
  return Priority::Info;
}

std::string_view messageIdOf(const EventNotice& notice) {
  switch (notice.kind) {
    case EventKind::Start:
      return "7017e093e9064f44ba743674708a3b3d";
    case EventKind::VectorTrip:
      return "216c82d4da794840b2a75b0d1ec4335b";
    case EventKind::RocofTrip:
      return "66e67599a91d4e67abc95a0f79e882c8";
    case EventKind::LineError:
      return "1373a53f751746219567db39486860cd";
    case EventKind::Overflow:
      return "52ccb85358974ac5aca786476df59829";
    case EventKind::Rejected:
      return "4af6d32323cd4acd8d23ffc9a0a55270";
    case EventKind::PortLost:
      return "7b687ef4154b40afa55014f99c20523f";
    case EventKind::PortBack:
      return "9761c42a1317478b884cf5f275c743f4";
    case EventKind::End:
      return notice.failed ? "a91f55f79c70425195360a695ab2942e"
                           : "9a154340d35345eeb80cfc0cf0a0a5cd";
    case EventKind::LogGap:
      break;
  }
  return {};
}

std::vector<Text> journalFields(const EventNotice& notice, std::string_view identifier) {
  const auto field = [](std::string_view name, std::string_view value) {
    return Text(name) + "=" + escapedText(value);
  };
  std::vector<Text> fields;
  fields.push_back(field("MESSAGE", notice.message));
  fields.push_back(field("PRIORITY", std::to_string(static_cast<int>(priorityOf(notice)))));
  if (const std::string_view id = messageIdOf(notice); !id.empty()) {
    fields.push_back(field("MESSAGE_ID", id));
  }
  fields.push_back(field("SYSLOG_IDENTIFIER", identifier));
  fields.push_back(field("ROCOF_EVENT", eventName(notice.kind)));
  if (notice.value) fields.push_back(field("ROCOF_VALUE", shortestDecimal(*notice.value)));
  if (notice.frequency) {
    fields.push_back(field("ROCOF_FREQUENCY_HZ", shortestDecimal(*notice.frequency)));
  }
  fields.push_back(field("ROCOF_PORT", notice.port));
  if (notice.seq) fields.push_back(field("ROCOF_SEQ", std::to_string(*notice.seq)));
  fields.push_back(field("ROCOF_CLOCK", notice.clockSynchronized ? "synced" : "unsynced"));
  return fields;
}

std::optional<StreamIdentity> parseJournalStream(std::string_view text) {
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return value;
  };
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto device = number(text.substr(0, colon));
  const auto inode = number(text.substr(colon + 1));
  if (!device || !inode) return std::nullopt;
  return StreamIdentity{*device, *inode};
}

}  // namespace rocof
