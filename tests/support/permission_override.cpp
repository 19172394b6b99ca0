/*
 * Reads the thread's capabilities with capget and clears CAP_DAC_OVERRIDE from the effective set
 * with capset. The destructor restores the saved sets only if that capset succeeded, and a
 * non-root user is bound by permission bits anyway.
 */
#include "support/permission_override.h"

#include <sys/syscall.h>
#include <unistd.h>

PermissionOverrideSuspended::PermissionOverrideSuspended() {
  if (syscall(SYS_capget, &header_, data_) != 0) return;
  const unsigned word = CAP_DAC_OVERRIDE / 32, bit = 1u << (CAP_DAC_OVERRIDE % 32);
  if (!(data_[word].effective & bit)) return;
  __user_cap_data_struct reduced[2] = {data_[0], data_[1]};
  reduced[word].effective &= ~bit;
  suspended_ = syscall(SYS_capset, &header_, reduced) == 0;
}

PermissionOverrideSuspended::~PermissionOverrideSuspended() {
  if (suspended_) syscall(SYS_capset, &header_, data_);
}

bool PermissionOverrideSuspended::PermissionsBind() const { return suspended_ || geteuid() != 0; }
