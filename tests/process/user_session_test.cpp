// What `cmake --install` puts into a prefix for the user's session, from the
// real build into a temporary prefix: the systemd user unit (checked by
// systemd-analyze) and the completions (loaded by bash, zsh and fish).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "store/inbox_row.h"
#include "support/files.h"
#include "support/runner.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/unavailable.h"

namespace {

using ::testing::HasSubstr;
using testing_support::exists;
using testing_support::Finished;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::writeFile;

// A program a test needs and this machine may lack (scripts/setup installs it).
#define REQUIRE_PROGRAM(path) \
  if (!exists(path)) SKIP_OUTSIDE_CI((path) << " is not installed (scripts/setup installs it)")

class UserSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new TempDir();
    installed_ = new Finished(runProgram({"cmake", "--install", MIRROW_BUILD_DIR, "--prefix", prefix()}, {}));
  }
  static void TearDownTestSuite() {
    delete installed_;
    delete scratch_;
  }
  void SetUp() override {
    SKIP_UNDER_RUNNER("the Linux install (its systemd unit and shells), which no runner's program is part of");
    ASSERT_TRUE(installed_->exitedWithZero()) << installed_->out << installed_->err;
  }

  static std::string prefix() { return *scratch_ / "prefix"; }
  static std::string unit() { return prefix() + "/share/systemd/user/mirrow-autodrain.service"; }

  // Runs `command` with a home of the test's own, so no shell reads or
  // writes the user's, and the installed programs first on the PATH.
  static Finished runInScratchHome(const std::vector<std::string>& command) {
    const std::string home = *scratch_ / "home";
    const char* path = std::getenv("PATH");
    return runProgram(command, {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                "XDG_DATA_HOME=" + home + "/.local/share", "XDG_RUNTIME_DIR=" + scratch_->path(),
                                "PATH=" + prefix() + "/bin:" + (path ? path : "/usr/bin:/bin")});
  }

  static TempDir* scratch_;
  static Finished* installed_;
};

TempDir* UserSession::scratch_ = nullptr;
Finished* UserSession::installed_ = nullptr;

TEST_F(UserSession, InstallPutsEveryFileWhereItsReaderLooks) {
  for (const std::string file : {"bin/mirrow-mcp", "bin/mirrow-inbox", "share/man/man1/mirrow-mcp.1.gz",
                                 "share/man/man1/mirrow-inbox.1.gz", "share/systemd/user/mirrow-autodrain.service",
                                 "share/bash-completion/completions/mirrow-inbox",
                                 "share/zsh/site-functions/_mirrow-inbox",
                                 "share/fish/vendor_completions.d/mirrow-inbox.fish"}) {
    EXPECT_TRUE(exists(prefix() + "/" + file)) << file;
  }
}

// The unit runs the mirrow-inbox of its own prefix, and systemd finds
// nothing to say about it: no error, and no warning either.
TEST_F(UserSession, TheUnitPassesSystemdAnalyzeVerify) {
  EXPECT_THAT(readFile(unit()),
              HasSubstr("\nExecStart=" + prefix() + "/bin/mirrow-inbox drain --follow --to ${MIRROW_NOTES_DIR}\n"));
  REQUIRE_PROGRAM("/usr/bin/systemd-analyze");
  Finished verified = runInScratchHome({"systemd-analyze", "--user", "--man=no", "verify", unit()});
  EXPECT_TRUE(verified.exitedWithZero()) << verified.err;
  EXPECT_EQ(verified.out + verified.err, "");
}

// Each shell reads its completion without a syntax error, loads it, and
// completes a subcommand, its options, and the row ids of pending notes
// (from the installed mirrow-inbox) from it.
TEST_F(UserSession, EachShellLoadsItsCompletionAndCompletes) {
  const std::string shared = *scratch_ / "home/.local/share/mirrow";
  std::filesystem::create_directories(shared);
  std::string pending;
  for (const char* id : {"0B5F8D01-2E1A-4C47-9A55-3C1E5F0B7D21", "1B5F8D02-2E1A-4C47-9A55-3C1E5F0B7D21"})
    pending += store::encodeRow({"2026-12-16T09:30:05Z", id, "appendToInbox", "x", std::nullopt, "c", "1", "ok"}) + "\n";
  writeFile(shared + "/inbox-pending.jsonl", pending + "not a row\n");
  const std::string bash = prefix() + "/share/bash-completion/completions/mirrow-inbox";
  const std::string zshDir = prefix() + "/share/zsh/site-functions";
  const std::string fish = prefix() + "/share/fish/vendor_completions.d/mirrow-inbox.fish";
  const std::string bashComplete = "source '" + bash + "'; COMP_WORDS=(mirrow-inbox $WORDS); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                   "_mirrow_inbox; printf '%s\\n' \"${COMPREPLY[@]}\"";
  struct Case {
    std::string shell;
    std::vector<std::string> syntaxCheck;
    std::vector<std::string> completion;
    std::string expected;
  };
  const Case cases[] = {
      {"/usr/bin/bash", {"bash", "-n", bash}, {"bash", "-c", "WORDS='dr'; " + bashComplete}, "drain\n"},
      {"/usr/bin/bash", {"bash", "-n", bash}, {"bash", "-c", "WORDS='drain --t'; " + bashComplete}, "--to\n"},
      {"/usr/bin/bash", {"bash", "-n", bash}, {"bash", "-c", "WORDS='list -'; " + bashComplete}, "--json\n-q\n--help\n"},
      {"/usr/bin/bash", {"bash", "-n", bash}, {"bash", "-c", "WORDS='rm 1'; " + bashComplete}, "1b5f8d02\n"},
      {"/usr/bin/zsh",
       {"zsh", "-n", zshDir + "/_mirrow-inbox"},
       {"zsh", "-f", "-c",
        "fpath=('" + zshDir + "' $fpath); autoload -Uz compinit && compinit -u -D && print -r -- $_comps[mirrow-inbox]"},
       "_mirrow-inbox\n"},
      {"/usr/bin/fish",
       {"fish", "-n", fish},
       {"fish", "--no-config", "-c", "source '" + fish + "'; complete -C 'mirrow-inbox dr'"},
       "drain\tMove every pending note out of the inbox\n"},
      {"/usr/bin/fish",
       {"fish", "-n", fish},
       {"fish", "--no-config", "-c", "source '" + fish + "'; complete -C 'mirrow-inbox watch --j'"},
       "--json\tPrint JSON, for scripts\n"},
      {"/usr/bin/fish",
       {"fish", "-n", fish},
       {"fish", "--no-config", "-c", "source '" + fish + "'; complete -C 'mirrow-inbox show '"},
       "0b5f8d01\tPending note\n1b5f8d02\tPending note\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completion.back());
    REQUIRE_PROGRAM(c.shell);
    Finished syntax = runInScratchHome(c.syntaxCheck);
    EXPECT_TRUE(syntax.exitedWithZero()) << syntax.err;
    EXPECT_EQ(syntax.err, "");
    Finished completed = runInScratchHome(c.completion);
    EXPECT_TRUE(completed.exitedWithZero()) << completed.err;
    EXPECT_EQ(completed.out, c.expected);
    EXPECT_EQ(completed.err, "");
  }
}

}  // namespace
