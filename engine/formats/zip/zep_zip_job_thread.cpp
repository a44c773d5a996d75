/*
 * Runs the job's extraction when the thread message arrives. The result is stored before the done
 * event is set, so a waiter on that event reads the finished value.
 */
#include "engine/formats/zip/zep_zip_job_thread.h"

#include "engine/formats/zip/zep_zip_job.h"
#include "foundation/app_messages.h"

CZEPZIPThread::CZEPZIPThread(CZEPZIPJob* job)
    : job_(job),
      startEvent_(win::CreateEventW(win::TRUE, win::FALSE, nullptr)),
      doneEvent_(win::CreateEventW(win::TRUE, win::FALSE, nullptr)) {}

CZEPZIPThread::~CZEPZIPThread() {
  // Stopping comes first because the handlers on this thread still signal both events.
  Stop();
  if (startEvent_) win::CloseHandle(startEvent_);
  if (doneEvent_) win::CloseHandle(doneEvent_);
}

bool CZEPZIPThread::InitInstance() {
  win::SetEvent(startEvent_);
  return true;
}

win::DWORD CZEPZIPThread::ExitInstance() { return static_cast<win::DWORD>(result_.load()); }

void CZEPZIPThread::OnThreadMessage(const win::MSG& msg) {
  if (msg.message == ZEP_ZIP_THREADEXTRACT) {
    result_ = job_->UnzipAll();
    win::SetEvent(doneEvent_);
  }
}
