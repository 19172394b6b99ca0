// The storage of a destroyed object handed to the next object of its size, on purpose: a heap
// may build a new object at the address of one just destroyed at any time, but does so only
// by chance, so a fault that takes an address for an object's identity shows only now and
// then. While a StorageReuse lives, the block of the object it names is kept when its thread
// frees it, instead of going back to the heap, and that thread's next allocation of exactly
// the object's size takes it. Other blocks, threads and sizes are allocated as always. Defined
// by replacing the global operator new and delete of the GUI test program, which pass
// straight to malloc and free while no StorageReuse lives.
//
// The sanitizer build keeps its own operator new and delete (they check that the forms
// match), and its heap never hands out freed storage soon: there Available() is false and a
// StorageReuse changes nothing.
#pragma once

#include <cstddef>

class StorageReuse {
 public:
  static bool Available();

  // The object's own type must be T; one StorageReuse per thread at a time.
  template <typename T>
  explicit StorageReuse(const T* object) : StorageReuse(object, sizeof(T)) {}
  // Frees the block when it was kept and not taken.
  ~StorageReuse();
  StorageReuse(const StorageReuse&) = delete;
  StorageReuse& operator=(const StorageReuse&) = delete;

  // Used by the replaced operators: true when the block was kept; the kept block, or null.
  bool Keep(void* block);
  void* Take(std::size_t size);

 private:
  StorageReuse(const void* object, std::size_t size);

  const void* object_;
  std::size_t size_;
  void* kept_ = nullptr;
};
