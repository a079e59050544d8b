#include "inbox/append_to_inbox.h"

#include "inbox/sanitize.h"
#include "jsonrpc/object_mapper.h"
#include "jsonrpc/utf8.h"

namespace inbox {

using jsonrpc::RPCError;
namespace errors = jsonrpc::errors;

const jsonrpc::JSONShape kAppendToInboxArgsShape{{"content"}, {"title"}};

bool fromJSON(jsonrpc::JSONValue&& value, AppendToInboxArgs& out) {
  jsonrpc::ObjectMapper members(std::move(value));
  return members && members.map("content", out.content) && members.map("title", out.title);
}

AppendToInbox::AppendToInbox(Log log, ControlFlags flags, WriteRateLimiter limiter, store::InboxStore store)
    : log_(std::move(log)), flags_(std::move(flags)), limiter_(std::move(limiter)), store_(std::move(store)) {}

ToolOutcome AppendToInbox::run(std::optional<jsonrpc::JSONValue> arguments, std::string_view clientName,
                               std::string_view clientVersion) {
  // Every refusal is logged first, then answered; the log line is the
  // message itself unless it is worded apart.
  const auto refuse = [this](RPCError error, std::optional<std::string> logLine = std::nullopt) -> ToolOutcome {
    log_(logLine ? *logLine : error.message);
    return error;
  };

  // A disabled server neither counts the call nor looks at it.
  if (flags_.isDisabled()) return refuse(errors::disabled(), "disabled: MCP is disabled in Mirrow, refusing tool call");
  // From here on the call occupies its place in the window, whatever follows.
  if (!limiter_.allowWrite()) return refuse(errors::rateLimited(), "rate_limited: 100 writes/minute exceeded");

  std::optional<AppendToInboxArgs> args;
  if (arguments) args = jsonrpc::retypeJSONValue<AppendToInboxArgs>(std::move(*arguments));
  if (!args) return refuse(errors::argumentsInvalid());

  // The content is cleaned in place and moved on into the row: a note can be
  // megabytes long. The text as sent is copied aside, for a refusal's log
  // line, only when cleaning is going to change it.
  std::optional<std::string> sentWithNUL;
  if (args->content.find('\0') != std::string::npos) sentWithNUL = args->content;
  std::string content = sanitizeContent(std::move(args->content));
  const size_t contentGraphemes = graphemeCount(content);
  if (content.empty() || contentGraphemes > kMaxContentGraphemes) {
    const size_t sentGraphemes = sentWithNUL ? graphemeCount(*sentWithNUL) : contentGraphemes;
    return refuse(errors::contentInvalid(), "input_invalid: content empty or > 100k graphemes (raw len: " +
                                                std::to_string(sentGraphemes) + ")");
  }

  std::optional<std::string> title;
  if (args->title) {
    title = sanitizeTitle(*args->title);
    if (!title) return refuse(errors::titleEmpty());
  }

  if (flags_.isPaused()) {
    log_("paused: writing paused_by_user row for audit, returning -32003");
    // The audit row is best effort: the user paused us, and hears so either way.
    (void)store_.append(std::move(content), title, clientName, clientVersion, "paused_by_user");
    return errors::paused();
  }

  store::AppendResult stored = store_.append(std::move(content), title, clientName, clientVersion, "ok");
  if (const auto* failure = std::get_if<store::StoreFailure>(&stored))
    return refuse(*failure, "append failed: code=" + std::to_string(failure->code) + " msg=" + failure->message);

  log_("appended " + std::to_string(contentGraphemes) + " chars (title: " +
       (title ? jsonrpc::shortenedForLog(*title) : "none") + ", client: " + jsonrpc::shortenedForLog(clientName) + ")");
  // The row's UTC date: the first ten characters of its time stamp.
  const std::string& ts = std::get<std::string>(stored);
  std::string confirmation = "Saved to Mirrow inbox " + ts.substr(0, 10);
  confirmation += title ? " under \"" + *title + "\"." : ".";
  return confirmation;
}

}  // namespace inbox
