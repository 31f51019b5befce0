#include "host_hook_router.h"

#include <QThread>
#include <cstring>

#include "host_questions.h"

namespace tolvarex::app {
namespace {

HostHookRouter& RouterOf(void* user) { return *static_cast<HostHookRouter*>(user); }

int32_t AskYesNoHook(void* user, const char* text) {
  HostRequest request{HostRequest::Kind::AskYesNo, QString::fromUtf8(text), {}, {}};
  return RouterOf(user).Route(request).yes ? 1 : 0;
}

void ShowErrorHook(void* user, const char* text) {
  HostRequest request{HostRequest::Kind::ShowError, QString::fromUtf8(text), {}, {}};
  (void)RouterOf(user).Route(request);
}

int32_t ChooseSavePathHook(void* user, const char* filterDescription, const char* filterPattern,
                           const char* defaultExtension, char* path, uint32_t pathSize) {
  HostRequest request{HostRequest::Kind::ChooseSavePath, QString::fromUtf8(filterDescription),
                      QString::fromUtf8(filterPattern), QString::fromUtf8(defaultExtension)};
  const HostAnswer answer = RouterOf(user).Route(request);
  if (!answer.path || path == nullptr) return 0;
  const QByteArray utf8 = answer.path->toUtf8();
  // A cut path would name another file; a path that does not fit counts as cancelled.
  if (static_cast<uint64_t>(utf8.size()) + 1 > pathSize) return 0;
  std::memcpy(path, utf8.constData(), static_cast<size_t>(utf8.size()));
  path[utf8.size()] = '\0';
  return 1;
}

}  // namespace

HostHookRouter::HostHookRouter(HostMailbox& mailbox, HostQuestions& ui, std::string ansiCodePage,
                               RegisterHostHooks registerHooks)
    : mailbox_(mailbox), ui_(ui), codePage_(std::move(ansiCodePage)), register_(registerHooks) {
  hooks_.User = this;
  hooks_.AskYesNo = &AskYesNoHook;
  hooks_.ShowError = &ShowErrorHook;
  hooks_.ChooseSavePath = &ChooseSavePathHook;
  hooks_.AnsiCodePage = codePage_.empty() ? nullptr : codePage_.c_str();
  if (register_ != nullptr) register_(&hooks_);
}

HostHookRouter::~HostHookRouter() {
  if (register_ != nullptr) register_(nullptr);
}

HostAnswer HostHookRouter::Route(const HostRequest& request) {
  if (QThread::currentThread() == thread()) return AnswerRequest(ui_, request);
  // The poll loop of a worker run serves the mailbox; should the window's thread be idle in
  // its event loop instead, the queued call serves it. Whoever comes first answers, the other
  // finds the mailbox empty. Qt drops the call if the router is gone.
  return mailbox_.Post(request, [this] {
    QMetaObject::invokeMethod(
        this, [this] { mailbox_.Serve(ui_); }, Qt::QueuedConnection);
  });
}

}  // namespace tolvarex::app
