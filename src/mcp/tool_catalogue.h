// The tool catalogue: the one tool, append_to_inbox, with the texts that tell
// the assistant when and how to use it, served word for word in the form of
// the revision that asks.
#pragma once

#include <optional>
#include <string_view>

#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"
#include "mcp/revisions.h"
#include "platform/services.h"

namespace mcp {

inline constexpr std::string_view kAppendToInboxTool = "append_to_inbox";

// The answers to tools/list, one for each form a revision may ask for. The
// catalogue never changes while the process runs: each form is encoded
// once, ahead of its first request or at it (never at start), and answered
// without a copy.
class ToolCatalogue {
 public:
  // `server`, named in the modern answer, outlives the catalogue.
  explicit ToolCatalogue(const ServerInfo& server);

  // The forms the revisions ask for: a legacy revision's with tool titles
  // or without (see describesToolTitles), and the modern one, which also
  // names the server.
  enum class Form { kLegacyWithoutTitles, kLegacyWithTitles, kModern };
  static Form legacyForm(std::string_view revision) {
    return describesToolTitles(revision) ? Form::kLegacyWithTitles : Form::kLegacyWithoutTitles;
  }

  jsonrpc::Reply list(Form form, const platform::Log& log);
  // Encodes `form` now, when it is sure to be asked for soon (the form of a
  // session a handshake has just opened). Without the memory for it, it is
  // left to its first request.
  void encodeAhead(Form form);

 private:
  jsonrpc::UnchangingSuccess& answers(Form form);

  const ServerInfo& server_;
  std::optional<jsonrpc::UnchangingSuccess> untitled_, titled_, modern_;
};

}  // namespace mcp
