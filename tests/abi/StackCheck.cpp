#include "StackCheck.h"

#if defined(_WIN32) && defined(__i386__)

// std::uint32_t KhCountedCall(fn, self, args, count, int* popped), cdecl. Pushes the arguments
// last first on a 16-byte aligned stack, puts self in ECX, calls, and stores how far ESP moved
// back up during the call. EAX is left as the callee returned it.
asm(R"(
  .text
  .globl _KhCountedCall
_KhCountedCall:
  push %ebp
  mov %esp, %ebp
  push %esi
  push %edi
  push %ebx
  mov 20(%ebp), %ecx
  mov 16(%ebp), %esi
  lea (,%ecx,4), %eax
  mov %esp, %edx
  sub %eax, %edx
  and $-16, %edx
  add %eax, %edx
  mov %edx, %esp
1:
  test %ecx, %ecx
  jz 2f
  dec %ecx
  pushl (%esi,%ecx,4)
  jmp 1b
2:
  mov %esp, %edi
  mov 12(%ebp), %ecx
  call *8(%ebp)
  mov %esp, %edx
  sub %edi, %edx
  mov 24(%ebp), %ecx
  mov %edx, (%ecx)
  lea -12(%ebp), %esp
  pop %ebx
  pop %edi
  pop %esi
  pop %ebp
  ret
)");

extern "C" std::uint32_t KhCountedCall(void* fn, void* self, const std::uint32_t* args, int count,
                                       int* popped);

namespace abitest {

CountedResult CountedCall(void* object, int position, const std::vector<std::uint32_t>& args) {
  void* const* table = *static_cast<void* const* const*>(object);
  CountedResult r{0, -1};
  r.eax =
      KhCountedCall(table[position], object, args.data(), static_cast<int>(args.size()), &r.popped);
  return r;
}

}  // namespace abitest

#endif
