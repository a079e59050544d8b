#include "inbox/append_to_inbox.h"

#include "inbox/sanitize.h"
#include "inbox/tool_errors.h"
#include "json/object_mapper.h"
#include "platform/log_text.h"
#include "store/inbox_row.h"

namespace inbox {

const json::JSONShape kAppendToInboxArgsShape{{"content"}, {"title"}};

bool fromJSON(json::JSONValue&& value, AppendToInboxArgs& out) {
  json::ObjectMapper members(std::move(value));
  return members && members.map("content", out.content) && members.map("title", out.title);
}

AppendToInbox::AppendToInbox(platform::Log log, ControlFlags flags, WriteRateLimiter limiter, store::InboxStore store)
    : log_(std::move(log)), flags_(std::move(flags)), limiter_(std::move(limiter)), store_(std::move(store)) {}

ToolOutcome AppendToInbox::run(std::optional<json::JSONValue> arguments, std::string_view clientName,
                               std::string_view clientVersion) {
  // Every refusal is logged first, then answered.
  const auto refuse = [this](errors::Refusal refusal) -> ToolOutcome {
    log_(refusal.logLine);
    return std::move(refusal.error);
  };

  // A disabled server neither counts the call nor looks at it.
  if (flags_.isDisabled()) return refuse(errors::disabled(flags_.setInNotesApp()));
  // From here on the call occupies its place in the window, whatever follows.
  if (!limiter_.allowWrite()) return refuse(errors::rateLimited());

  std::optional<AppendToInboxArgs> args;
  if (arguments) args = json::retypeJSONValue<AppendToInboxArgs>(std::move(*arguments));
  if (!args) return refuse(errors::argumentsInvalid());

  // The content is cleaned in place and moved on into the row: a note can be
  // megabytes long. The text as sent is copied aside, for a refusal's log
  // line, only when cleaning is going to change it.
  std::optional<std::string> sentWithNUL;
  if (args->content.find('\0') != std::string::npos) sentWithNUL = args->content;
  std::string content = sanitizeContent(std::move(args->content));
  const size_t contentGraphemes = graphemeCount(content);
  if (content.empty() || contentGraphemes > kMaxContentGraphemes)
    return refuse(errors::contentInvalid(sentWithNUL ? graphemeCount(*sentWithNUL) : contentGraphemes));

  std::optional<std::string> title;
  if (args->title) {
    title = sanitizeTitle(*args->title);
    if (!title) return refuse(errors::titleEmpty());
  }

  if (flags_.isPaused()) {
    errors::Refusal refusal = errors::paused(flags_.setInNotesApp());
    log_(refusal.logLine);
    // The audit row is best effort: the user paused us, and hears so either way.
    (void)store_.append(std::move(content), title, clientName, clientVersion, store::kStatusPausedByUser);
    return std::move(refusal.error);
  }

  store::AppendResult stored =
      store_.append(std::move(content), title, clientName, clientVersion, store::kStatusSaved);
  if (!stored) return refuse(errors::storeFailed(stored.error()));

  log_("appended " + std::to_string(contentGraphemes) + " chars (title: " +
       (title ? platform::shortenedForLog(*title) : "none") + ", client: " + platform::shortenedForLog(clientName) +
       ")");
  // The row's UTC date: the first ten characters of its time stamp.
  const std::string& ts = *stored;
  std::string confirmation = "Saved to Mirrow inbox " + ts.substr(0, 10);
  confirmation += title ? " under \"" + *title + "\"." : ".";
  return confirmation;
}

}  // namespace inbox
