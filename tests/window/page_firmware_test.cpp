// The firmware pane: paced by the host's progress reports, one command per report.
#include "page_fixture.hpp"
#include "support/page_texts.hpp"
#include "commands/page_calls.hpp"
#include "support/settings_json.hpp"

namespace vek::test {
namespace {

// Plays the host's side of a firmware update and checks what the page shows and sends back. SetUp
// brings the page to the settings pane, where the update button lives. The progress tests go
// through report(), which makes one progress call and hands back the command and bar value it
// produced, while the others click buttons and compare which pane is visible.
class FirmwarePane : public PageTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.wait_for_command("discover", 10s));
    show_settings(settings_json());
  }

  // Reports progress and returns the command it led to and the bar's value.
  std::pair<std::string, std::string> report(std::string_view progress, std::string_view total) {
    // Counted before the call, so that commands_after() leaves out "discover" and the answers to
    // earlier reports.
    const std::size_t before = page.commands().size();
    // Arguments are pasted in as script source, so the numbers and null arrive unquoted.
    call("firmware_progress", {progress, total, "null"});
    const std::string bar = page.eval("document.querySelector('progress').value");
    const auto sent = commands_after(before);
    EXPECT_EQ(sent.size(), 1u) << progress << "/" << total;
    // EXPECT_EQ does not leave the function, so an unanswered report still gets here, and front()
    // on an empty vector would be undefined.
    return {sent.empty() ? std::string() : sent.front(), bar};
  }
};

TEST_F(FirmwarePane, TheUpdateButtonStaysHiddenUnlessTheHostEnablesIt) {
  EXPECT_FALSE(visible("[data-action=firmware]"));
  call("enable_firmware_update", {"false"});
  EXPECT_FALSE(visible("[data-action=firmware]"));
  call("enable_firmware_update", {"true"});
  // Enabling is one-way: a later "false" must not hide the button again.
  call("enable_firmware_update", {"false"});
  EXPECT_TRUE(visible("[data-action=firmware]"));
}

TEST_F(FirmwarePane, UpdateSwitchesPanesAndCancelReturnsWithoutTellingTheHost) {
  call("enable_firmware_update", {"true"});
  std::size_t before = page.commands().size();
  page.click("[data-action=firmware]");
  EXPECT_EQ(commands_after(before), std::vector<std::string>{"firmware_start_update"});
  EXPECT_TRUE(visible(".firmware"));
  EXPECT_FALSE(visible(".settings"));

  before = page.commands().size();
  page.click("[data-action=firmware_cancel]");
  // Gives a command sent late the time to arrive, otherwise the empty list would prove little.
  page.pump(200ms);
  EXPECT_TRUE(commands_after(before).empty());
  EXPECT_TRUE(visible(".settings"));
  EXPECT_FALSE(visible(".firmware"));
  // Reports still arriving after Cancel are answered until the end.
  EXPECT_EQ(report("1024", "2048").first, "firmware_next");
  EXPECT_EQ(report("2048", "2048").first, "firmware_end");
}

TEST_F(FirmwarePane, ProgressShowsTheRoundedDownPercentageAndAsksForTheNextChunkOrTheEnd) {
  const struct {
    std::string_view progress, total;
    std::string bar, command;
  } cases[] = {
      {"0", "1025", "0", "firmware_next"},
      {"1024", "1025", "99", "firmware_next"},
      {"1025", "1025", "100", "firmware_end"},
      {"512", "1024", "50", "firmware_next"},
      {"0", "0", "0", "firmware_end"},  // an empty image: no 0/0 on the bar
      {"4294967295", "4294967295", "100", "firmware_end"},
      {"1", "4294967295", "0", "firmware_next"},
  };
  for (const auto& c : cases) {
    // The end is asked for once progress equals total. 1024 of 1025 is 99.9 percent, so the bar
    // says 99 and the next chunk is requested. With 4294967295 the product by 100 no longer fits
    // 32 bits, yet the bar must read 100.
    const auto [command, bar] = report(c.progress, c.total);
    EXPECT_EQ(bar, c.bar) << c.progress << "/" << c.total;
    EXPECT_EQ(command, c.command) << c.progress << "/" << c.total;
  }
}

TEST_F(FirmwarePane, AnErrorIsShownAsTheSentenceTheHostsWordNames) {
  call("enable_firmware_update", {"true"});
  page.click("[data-action=firmware]");
  page.window().evaluate_script(page::firmware_error("not_available"));
  EXPECT_EQ(text(".error"), firmware_error_line(Sentence::firmware_not_available));
  // A word without a sentence is shown as it is.
  page.window().evaluate_script(page::firmware_error("unheard_of"));
  EXPECT_EQ(text(".error"), sentence(Sentence::firmware_error, {{"error", "unheard_of"}}));
  EXPECT_TRUE(visible(".firmware"));
  page.pump(200ms);
  page.screenshot(std::string(VEK_TEST_ARTIFACTS) + "/page-firmware-error.png");
  page.click("[data-action=firmware_cancel]");
  EXPECT_TRUE(visible(".settings"));
}

}  // namespace
}  // namespace vek::test
