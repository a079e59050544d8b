/*
 * Builds the tools/list answers and keeps them as encoded JSON in three slots, one per form. Both
 * list and encodeAhead go through answers, which fills an empty slot from appendToInboxDescriptor
 * and resultJSON and afterwards returns what is stored. The replies point into these slots, so a
 * filled slot must stay unchanged and the catalogue must outlive its replies.
 */
#include "mcp/tool_catalogue.h"

#include <new>
#include <string>

#include "inbox/limits.h"
#include "mcp/modern.h"

namespace mcp {

namespace {

constexpr std::string_view kDescription =
    "Save text to the user's Mirrow notes app. Use this whenever the user asks to save, capture, "
    "remember, jot down, note, log, add, or stash something in Mirrow (or simply 'in my notes' / "
    "'in my inbox' when Mirrow is the active notes app). Examples: 'save this to Mirrow', 'add "
    "this to my Mirrow inbox', 'remember this in Mirrow'."
    "\n\n"
    "Content is rendered as markdown. Use ``` fenced code blocks (with a language hint like "
    "```swift) for multi-line code. Use single backticks for inline code references like "
    "`foo()`. Headings: # through ######. Emphasis: **bold**, *italic*, ~~strikethrough~~. "
    "Lists: -, *, +, or 1.. Task lists: - [ ] and - [x] for todos. Links: [label](url).";

// The property descriptions announce the limits the tool applies.
std::string contentDescription() {
  // The number comes from the constant at run time, so a changed limit reaches the announced text
  // without an edit here.
  return "The text to save, written in markdown. Up to " + inbox::groupedDigits(inbox::kMaxContentGraphemes) +
         " characters. Use ``` fenced code blocks with a language hint for code, ## for section headings, "
         "**bold** for emphasis, - or 1. for lists. Pass the user-provided text verbatim without summarizing "
         "or rephrasing unless they asked for that.";
}

std::string titleDescription() {
  return "Short heading shown above the saved content. Up to " + std::to_string(inbox::kMaxTitleGraphemes) +
         " characters. Provide one when the snippet has a natural name (a file path, a function name, a "
         "topic). When omitted, the first line of content becomes the heading, so do NOT start content with "
         "a markdown heading marker if you're omitting this field.";
}

constexpr std::string_view kTitle = "Save to Mirrow";

// Hosts show the top-level title since 2025-06-18, the annotations' one before.
ToolDescriptor appendToInboxDescriptor(bool withTitle) {
  // Only content is required, and additionalProperties is false, so the schema admits no argument
  // besides content and title. MCP takes destructiveHint and openWorldHint as true when they are
  // absent, so their false values have to be written out. The annotations carry the title in every
  // form; withTitle governs only the top-level one.
  return {
      .name = std::string(kAppendToInboxTool),
      .title = withTitle ? std::optional<std::string>(kTitle) : std::nullopt,
      .description = std::string(kDescription),
      .inputSchema =
          {
              .type = "object",
              .additionalProperties = false,
              .properties = {{"content", {"string", contentDescription()}},
                             {"title", {"string", titleDescription()}}},
              .required = {"content"},
          },
      .annotations =
          {
              .title = std::string(kTitle),
              .readOnlyHint = false,
              .destructiveHint = false,
              .idempotentHint = false,
              .openWorldHint = false,
          },
  };
}

}  // namespace

ToolCatalogue::ToolCatalogue(const ServerInfo& server) : server_(server) {}

jsonrpc::UnchangingSuccess& ToolCatalogue::answers(Form form) {
  if (form == Form::kModern) {
    if (!modern_) {
      // The JSON is complete before the slot is filled, so running out of memory leaves modern_
      // empty and the next request tries again.
      modern_.emplace(resultJSON(ToolsListResult{
          .tools = {appendToInboxDescriptor(true)},
          .modern = modernResultFields(server_),
          .cache = unchangingResultCache(),
      }));
    }
    return *modern_;
  }
  // The legacy forms name no server.
  const bool titled = form == Form::kLegacyWithTitles;
  // A reference, so that the emplace below fills the member itself: kLegacyWithTitles gives titled
  // true and picks titled_, kLegacyWithoutTitles picks untitled_.
  std::optional<jsonrpc::UnchangingSuccess>& answers = titled ? titled_ : untitled_;
  if (!answers) answers.emplace(resultJSON(ToolsListResult{{appendToInboxDescriptor(titled)}}));
  return *answers;
}

void ToolCatalogue::encodeAhead(Form form) {
  try {
    // Called only to fill the slot; the returned reference is not needed.
    answers(form);
  } catch (const std::bad_alloc&) {
    // Encoded when first asked for instead.
  }
}

jsonrpc::Reply ToolCatalogue::list(Form form, const platform::Log& log) {
  log("tools/list requested");
  // Hands out the slot's address, not a copy. Unlike encodeAhead, this lets a bad_alloc from a
  // first encoding pass to the caller.
  return jsonrpc::ResultJSON{&answers(form)};
}

}  // namespace mcp
