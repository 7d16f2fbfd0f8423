#pragma once
// A recording link whose page poster's posts wait at a gate until the test opens it, so that
// work can pile up behind a poster that is busy.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/recording_page_link.hpp"

namespace vek::test {

class GatedPoster : public WindowPoster {
 public:
  explicit GatedPoster(std::shared_ptr<WindowPoster> inner);
  bool post(WindowWork work) override;
  // Returns once some post is waiting at the gate.
  void wait_until_a_post_waits();
  // Lets every waiting and later post through.
  void open();

 private:
  std::shared_ptr<WindowPoster> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

class GatedPageLink : public RecordingPageLink {
 public:
  std::shared_ptr<WindowPoster> page_poster() override { return gate; }
  std::shared_ptr<GatedPoster> gate = std::make_shared<GatedPoster>(RecordingPageLink::page_poster());
};

}  // namespace vek::test
