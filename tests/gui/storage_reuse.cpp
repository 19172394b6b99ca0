// The replaced global operator new and delete of the GUI test program (see storage_reuse.h).
#include "gui/storage_reuse.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_SANITIZED_HEAP 1
#endif

namespace {

// The StorageReuse of this thread; null while there is none.
thread_local StorageReuse* tActive = nullptr;

}  // namespace

bool StorageReuse::Available() {
#ifdef QV_TEST_SANITIZED_HEAP
  return false;
#else
  return true;
#endif
}

StorageReuse::StorageReuse(const void* object, std::size_t size) : object_(object), size_(size) {
  tActive = this;
}

StorageReuse::~StorageReuse() {
  tActive = nullptr;
  std::free(kept_);
}

bool StorageReuse::Keep(void* block) {
  if (block != object_ || kept_ != nullptr) return false;
  kept_ = block;
  return true;
}

void* StorageReuse::Take(std::size_t size) {
  if (size != size_ || kept_ == nullptr) return nullptr;
  void* block = kept_;
  kept_ = nullptr;
  object_ = nullptr;  // handed out once
  return block;
}

#ifndef QV_TEST_SANITIZED_HEAP

// As the library's own: malloc, and the new-handler until it gives up.
void* operator new(std::size_t size) {
  if (StorageReuse* reuse = tActive) {
    if (void* block = reuse->Take(size)) return block;
  }
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The library's other forms (arrays, sized, nothrow) come here.
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  if (StorageReuse* reuse = tActive; reuse != nullptr && reuse->Keep(block)) return;
  std::free(block);
}

#endif
