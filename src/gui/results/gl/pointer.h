// The owning holder of the drawing toolkit's objects: an intrusive pointer over CBase's
// reference count. Holding adds a reference; dropping one deletes the object when no holder is
// left. GUI thread only, like the counts it uses.
#pragma once

#include "core/utils.h"

template <typename T>
class CPointer {
 public:
  CPointer() = default;
  explicit CPointer(T* object) { Assign(object); }
  CPointer(const CPointer& other) { Assign(other.object_); }
  CPointer& operator=(const CPointer& other) {
    Assign(other.object_);
    return *this;
  }
  virtual ~CPointer() { Assign(nullptr); }

  // Holds `object` instead of the current one. The same object again changes nothing; the
  // old one is released and deleted when this was its last holder.
  void Assign(T* object) {
    if (object == object_) return;
    T* old = object_;
    object_ = object;
    if (object_ != nullptr) object_->AddRef();
    if (old != nullptr) {
      old->Release();
      if (!old->IsReferenced()) delete old;
    }
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};
