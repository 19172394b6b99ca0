// Permission bits do not bind a superuser that may override them. While one of these lives,
// the calling thread gives up that override, so a read-only directory is read-only for it too;
// it takes it back at the end. Without the capability there is nothing to give up.
#pragma once

#include <linux/capability.h>

class PermissionOverrideSuspended {
 public:
  PermissionOverrideSuspended();
  ~PermissionOverrideSuspended();
  PermissionOverrideSuspended(const PermissionOverrideSuspended&) = delete;
  PermissionOverrideSuspended& operator=(const PermissionOverrideSuspended&) = delete;

  // False when the override is still in force and permission bits bind nobody here.
  bool PermissionsBind() const;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data_[2]{};
  bool suspended_ = false;
};
