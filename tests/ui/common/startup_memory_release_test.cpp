// What start-up leaves behind goes back once, after both the first frame and the first
// session listing, in whichever order they come; never before the window was painted.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>

#include "ui/common/startup_memory_release.h"

namespace ks::test {
namespace {

class StartupMemoryReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    releases = 0;
    window = std::make_unique<QWidget>();
    window->resize(200, 100);
    release = new StartupMemoryRelease(window.get(), [this] { ++releases; });
  }
  void Paint() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->repaint();
  }
  void WaitPastTheDelay() { QTest::qWait(kStartupReleaseDelayMs + 150); }

  std::unique_ptr<QWidget> window;
  StartupMemoryRelease* release = nullptr;
  int releases = 0;
};

TEST_F(StartupMemoryReleaseTest, ReleasesOnceAfterTheLaterOfPaintAndListing) {
  for (const bool listingFirst : {true, false}) {
    SCOPED_TRACE(listingFirst ? "listing, then paint" : "paint, then listing");
    SetUp();
    if (listingFirst) {
      release->ListingShown();
      WaitPastTheDelay();
      EXPECT_EQ(releases, 0) << "released before the window was painted";
      Paint();
    } else {
      Paint();
      WaitPastTheDelay();
      EXPECT_EQ(releases, 0) << "released before the listing was shown";
      release->ListingShown();
    }
    EXPECT_EQ(releases, 0) << "released in the turn that finished start-up";
    WaitPastTheDelay();
    EXPECT_EQ(releases, 1);

    // Later frames and listings are not start-up.
    window->repaint();
    release->ListingShown();
    WaitPastTheDelay();
    EXPECT_EQ(releases, 1);
  }
}

TEST_F(StartupMemoryReleaseTest, AHiddenWindowIsNotPainted) {
  release->ListingShown();
  window->update();
  WaitPastTheDelay();
  EXPECT_EQ(releases, 0);
}

}  // namespace
}  // namespace ks::test
