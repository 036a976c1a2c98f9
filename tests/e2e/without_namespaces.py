"""Starts a program the way a system that forbids new namespaces would (a container's seccomp profile, a
distribution that restricts unprivileged user namespaces): a seccomp filter makes unshare() and clone()
with any namespace flag fail with EPERM (clone3() answers ENOSYS, so that the C library falls back to
clone()), for the program and everything it starts. Its standard error goes to the given file.
  without_namespaces.py <standard error file> <program> [arguments ...]"""

import ctypes
import os
import struct
import sys

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
AUDIT_ARCH_X86_64 = 0xC000003E
SYSCALL_UNSHARE, SYSCALL_CLONE, SYSCALL_CLONE3 = 272, 56, 435
# CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET
NAMESPACE_FLAGS = 0x00020000 | 0x02000000 | 0x04000000 | 0x08000000 | 0x10000000 | 0x20000000 | 0x40000000
EPERM, ENOSYS = 1, 38
ALLOW, ERRNO = 0x7FFF0000, 0x00050000
LOAD_WORD, JUMP_EQUAL, JUMP_SET, RETURN = 0x20, 0x15, 0x45, 0x06


def instruction(code, jump_true, jump_false, value):
    return struct.pack("HBBI", code, jump_true, jump_false, value)


def filter_program():
    # seccomp_data: nr at 0, arch at 4, args[0] at 16 (its low half: clone's flags). Jumps count the
    # instructions to skip.
    return b"".join([
        instruction(LOAD_WORD, 0, 0, 4),  # 0
        instruction(JUMP_EQUAL, 0, 6, AUDIT_ARCH_X86_64),  # 1: another ABI is allowed (8)
        instruction(LOAD_WORD, 0, 0, 0),  # 2
        instruction(JUMP_EQUAL, 5, 0, SYSCALL_UNSHARE),  # 3: refused (9)
        instruction(JUMP_EQUAL, 5, 0, SYSCALL_CLONE3),  # 4: unknown (10)
        instruction(JUMP_EQUAL, 0, 2, SYSCALL_CLONE),  # 5: any other call is allowed (8)
        instruction(LOAD_WORD, 0, 0, 16),  # 6
        instruction(JUMP_SET, 1, 0, NAMESPACE_FLAGS),  # 7: refused (9) or allowed (8)
        instruction(RETURN, 0, 0, ALLOW),  # 8
        instruction(RETURN, 0, 0, ERRNO | EPERM),  # 9
        instruction(RETURN, 0, 0, ERRNO | ENOSYS),  # 10
    ])


def main():
    log, program, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    code = filter_program()
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl.argtypes = [ctypes.c_int] + [ctypes.c_ulong] * 4
    count = len(code) // 8
    buffer = ctypes.create_string_buffer(code, len(code))
    program_struct = struct.pack("HxxxxxxQ", count, ctypes.addressof(buffer))
    fprog = ctypes.create_string_buffer(program_struct, len(program_struct))
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "PR_SET_NO_NEW_PRIVS")
    if libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.addressof(fprog), 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "PR_SET_SECCOMP")
    error_file = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(error_file, 2)
    os.execv(program, [program] + arguments)


if __name__ == "__main__":
    main()
