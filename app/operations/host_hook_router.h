#pragma once
// Registers the program's answers to the library's host hooks and sends each call to the
// window's thread: straight through when the library asks from that thread, through the
// mailbox when it asks from a worker.
#include <QObject>
#include <string>

#include "host_mailbox.h"
#include "host_request.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

class HostQuestions;

using RegisterHostHooks = void (*)(const TolvarexHostHooks*);

class HostHookRouter : public QObject {
  Q_OBJECT

 public:
  // Construct on the window's thread; that thread is the one that answers. registerHooks is
  // the library's SetHostHooks unless a test captures the hooks instead. An empty code page
  // leaves the library's default.
  HostHookRouter(HostMailbox& mailbox, HostQuestions& ui, std::string ansiCodePage = {},
                 RegisterHostHooks registerHooks = &SetHostHooks);
  // Restores the library's defaults (No, Cancel) so no hook outlives the router.
  ~HostHookRouter() override;
  HostHookRouter(const HostHookRouter&) = delete;
  HostHookRouter& operator=(const HostHookRouter&) = delete;

  [[nodiscard]] const TolvarexHostHooks& Hooks() const { return hooks_; }

  // Blocks a worker until the window's thread has answered.
  [[nodiscard]] HostAnswer Route(const HostRequest& request);

 private:
  HostMailbox& mailbox_;
  HostQuestions& ui_;
  std::string codePage_;
  RegisterHostHooks register_;
  TolvarexHostHooks hooks_{};
};

}  // namespace tolvarex::app
