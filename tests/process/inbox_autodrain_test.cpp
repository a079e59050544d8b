// mirrow-inbox autodrain where no systemd user manager runs.

#include "process/inbox_cli.h"

namespace inbox_cli_testing {
namespace {

// Without a systemd user manager (as on this machine), `autodrain on` turns
// nothing on: it keeps no setting, fails, and says how to start the
// follower instead; status stays off. A setting an earlier version kept is
// shown, and `off` takes it away.
TEST_F(InboxCli, AutodrainWithoutAUserManagerKeepsNothingAndSaysWhatToRun) {
  if (fs::exists("/run/systemd/system")) GTEST_SKIP() << "systemd runs here: autodrain would start the real unit";
  std::vector<std::string> env = environment();
  env.push_back("XDG_CONFIG_HOME=" + programPath(home / "config"));
  const std::string setting = home / "config/mirrow/autodrain.env";
  const auto run = [&](const std::vector<std::string>& arguments) {
    return ServerProcess(env, inboxCommand(arguments)).finish();
  };
  const auto expectOff = [&] {
    EXPECT_THAT(run({"status"}).out, HasSubstr("\nautodrain\toff ("));
    EXPECT_THAT(run({"status", "--json"}).out, HasSubstr(R"("audit_rows":0,"autodrain":null,)"));
  };
  expectOff();

  // The folder as the shell the command is pasted into reads it: between
  // single quotes in a POSIX shell; between double quotes in cmd, where no
  // name holds a double quote.
  const bool windows = testing_support::underRunner();
  const std::string notes = home / (windows ? "My Notes/Inbox" : "My Notes/In \"box\"");
  const std::string quote = windows ? "\"" : "'";
  const std::string word = quote + (windows ? programPath(notes) : notes) + quote;
  const std::string why = windows ? "Windows has no user service manager to keep it running"
                                  : "no systemd user manager runs here to start mirrow-autodrain.service";
  // (Given with a separator at its end, which the command leaves out.)
  Finished on = run({"autodrain", "on", "--to", programPath(notes + "/")});
  EXPECT_EQ(on.exitStatus(), 1);
  EXPECT_EQ(on.out, "");
  EXPECT_EQ(on.err,
            "mirrow-inbox: autodrain stays off: " + why + ".\n" +
                "Start the follower yourself instead (from your session's autostart, say); it runs until stopped:\n"
                "  mirrow-inbox drain --follow --to " + word + "\n");
  EXPECT_FALSE(fs::exists(setting));
  expectOff();
  EXPECT_EQ(run({"autodrain", "off"}).out, "autodrain already off; nothing changed\n");
  if (windows) return;  // where no version of mirrow-inbox kept a setting

  // A setting kept before: shown, then taken away.
  fs::create_directories(home / "config/mirrow");
  writeFile(setting, cli::autodrainSettingText(notes, std::nullopt));
  EXPECT_THAT(run({"status"}).out, HasSubstr("\nautodrain\ton, to " + notes + " (systemd does not run here"));
  EXPECT_THAT(run({"status", "--json"}).out,
              HasSubstr(R"("autodrain":{"to":)" + jsonString(notes) + R"(,"unit_active":null},)"));
  Finished off = run({"autodrain", "off"});
  EXPECT_EQ(off.exitStatus(), 0) << off.err;
  EXPECT_EQ(off.out, "autodrain off; stop a follower you started yourself (Ctrl-C, or kill it)\n");
  EXPECT_FALSE(fs::exists(setting));
  expectOff();

  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"autodrain"}, {"autodrain", "on"}, {"autodrain", "on", "--to", "a\nb"}}) {
    EXPECT_EQ(run(wrong).exitStatus(), 2) << ::testing::PrintToString(wrong);
  }
  EXPECT_FALSE(fs::exists(setting));
}

// The follower command `autodrain on` prints where systemd does not run is
// pasted into a shell: run by sh, it hands mirrow-inbox (here a stand-in
// that writes down its arguments) the folder intact, whatever it is called;
// nothing in the name expands or runs.
TEST_F(InboxCli, AutodrainPrintsAFollowerCommandTheShellKeepsWhole) {
  SKIP_UNDER_RUNNER("a POSIX shell");
  if (fs::exists("/run/systemd/system")) GTEST_SKIP() << "systemd runs here: autodrain would start the real unit";
  const std::string bin = home / "bin", argumentsFile = home / "arguments";
  fs::create_directory(bin);
  writeFile(bin + "/mirrow-inbox", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGUMENTS\"\n");
  fs::permissions(bin + "/mirrow-inbox", fs::perms::owner_all);
  const char* folders[] = {"My Notes", "$HOME", "back\\slash\\n", "`touch ran`", "$(touch ran)", "it's", "'; touch ran",
                           "a \"b\" c", "*", "~user", "-x", "two  spaces ", "semi;colon&and|pipe>",
                           "Notizen \xC3\x9C" "berblick"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const std::string notes = home / folder;
    fs::remove(home / "ran");
    Finished on = inbox({"autodrain", "on", "--to", notes},
                        std::vector<std::string>{"XDG_DATA_HOME=" + home.path(), "HOME=" + home.path(),
                                                 "XDG_CONFIG_HOME=" + (home / "config")});
    ASSERT_EQ(on.exitStatus(), 1) << on.out;
    const size_t start = on.err.find("\n  mirrow-inbox ");
    ASSERT_NE(start, std::string::npos) << on.err;
    const std::string line = on.err.substr(start + 1, on.err.find('\n', start + 1) - start - 1);
    fs::remove(argumentsFile);
    ServerProcess shell(serverEnvironment({"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + home.path(),
                                           "ARGUMENTS=" + argumentsFile}),
                        {"/bin/sh", "-c", "cd \"$HOME\" && " + line});
    Finished ran = shell.finish();
    EXPECT_TRUE(ran.exitedWithZero()) << line << "\n" << ran.err;
    EXPECT_EQ(readFile(argumentsFile), std::string("drain\0--follow\0--to\0", 20) + notes + '\0') << line;
    EXPECT_FALSE(fs::exists(home / "ran")) << line;
  }
}

}  // namespace
}  // namespace inbox_cli_testing
