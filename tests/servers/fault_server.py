#!/usr/bin/python3 -W ignore
"""A scriptable SFTP server for fault tests, on Debian's python3-asyncssh.

    fault_server.py <state folder> <root folder> <user> <password> [--without=<extension>]...

Listens on 127.0.0.1 on a free port with a fixed Ed25519 host key kept in the state folder (so a restart
keeps its fingerprint), accepts one user by password, and serves <root folder> as "/". When it is ready it
writes <state folder>/ready.json: {"port": ..., "fingerprint": "SHA256:..."}.

Faults are read from <state folder>/faults.json when a connection opens its first SFTP channel (absent:
none); byte counts and passes are counted over all the SFTP channels of a connection:
  "drop_after_written": N     store the first N bytes that clients write, then cut the connection
  "drop_after_read": N        serve N bytes of reads in all, then cut the connection
  "pause_after_written": N    store the first N written bytes, then pause
  "pause_after_read": N       serve N bytes of reads in all, then pause before serving more
  "pause_on_open": "text"     pause before opening a path that contains "text"
  "pause_on_fsync": true      pause before flushing a file
  "pause_before_rename": true / "pause_after_rename": true   pause before / after publishing: a rename,
                              a posix-rename or a hard link
  "pause_at_end_of_pass": K   pause at the first read at or past the end of a file during the K-th pass
                              over it (a pass starts with a read at offset 0)
A fault that is reached writes <state folder>/reached-<fault name> and, for a pause, waits until the file
<state folder>/release-<fault name> exists; the test acts in between (kills the client, changes a file).
Each fault acts once per connection.

Behaviours of other servers, for the whole session:
  "replacing_rename": true    a plain rename replaces an existing destination, as rename() does
  "ignore_open_mode": true    files are created 0644 whatever mode the client asked for
  "refuse_setstat": true      setting attributes (SETSTAT, FSETSTAT) is refused with status 3
  "short_reads": N            every read answers at most N bytes
  "read_caps": [N, ...]       successive reads answer at most these many bytes, in turn, as a server
                              whose answer size varies
  "refuse_fstat": true        every FSTAT of an open handle is answered with status 2 (no such file)
  "handle_lengths": true      a read through a handle finds the end of the file at the length the file
                              had when the handle was opened, or past that where this handle wrote, as
                              ProFTPD's mod_sftp answers
  "refuse_sftp": true         the SFTP channel is closed as soon as it was opened
  "extra_names": [...]        every listing also holds these names (regular files of 1 byte), which may
                              hold "/" or NUL as a hostile server sends them
  "listing_entries": N        every listing holds N generated names instead of the folder's own
  "malformed_limits": true    the answer to "limits@openssh.com" (see --read-limit) ends after its
                              first number
  "unsolicited_answers": true every read is preceded by a 250 KiB DATA answer to a request ID that no
                              client sent
  "repeated_answers": true    every read's answer is followed by a second answer to the same request
  "stderr_per_block": N       every read and every write also writes N bytes to the channel's error
                              stream, which an SFTP client never reads
  "swapped_answers": true     every answer waits for the next one and goes out after it (or after 20 ms
                              when no other request comes), so requests in flight together are answered
                              out of order
  "refuse_open": "text"       opening a path that contains "text" is refused with status 4 (failure)
  "oversized_listing": N      every READDIR is answered with the head of a NAME answer that announces
                              1 GiB, then N bytes of it, and nothing more
  "listing_answers": "mode"   how every request for a folder's entries (READDIR) is answered:
                              "repeated": each answer sent twice; "malformed": a NAME answer that counts
                              one entry more than it holds
  "unasked_listing_answer": true   the first request for a folder's entries (once per connection) is
                              preceded by a NAME answer to a request ID that no client sent
Reads that start at or past the end of the file are counted in <state folder>/reads-past-end; reads
answered with fewer bytes than asked although the file held them, in <state folder>/short-answers; SFTP
channels opened, in <state folder>/sftp-channels.

"--no-sftp" offers no SFTP subsystem at all: sign-in works, the subsystem request is refused.

"--without=<extension>" removes that extension (e.g. fsync@openssh.com, hardlink@openssh.com): clients
then get status 8 (operation unsupported), like servers without it. "--read-limit=N" announces
"limits@openssh.com" and states N as the largest read it serves. The largest length a read asked for
is kept in <state folder>/largest-read.

Renames follow OpenSSH's server unless "replacing_rename" is set: an existing destination is refused
with status 4 (failure). Posix-renames replace; hard links refuse an existing name with status 4.
"""

import asyncio
import json
import os
import sys

import asyncssh
from asyncssh import sftp as asyncssh_sftp
from asyncssh.constants import FX_OK, FXP_DATA, FXP_EXTENDED_REPLY, FXP_NAME, FXP_READ, FXP_READDIR, FXP_STATUS
from asyncssh.packet import Byte, String, UInt32, UInt64


def main():
    state, root, user, password = sys.argv[1:5]
    removed = {arg.split("=", 1)[1].encode() for arg in sys.argv[5:] if arg.startswith("--without=")}
    handler = asyncssh_sftp.SFTPServerHandler
    handler._extensions = [e for e in handler._extensions if e[0] not in removed]
    handler._packet_handlers = {k: v for k, v in handler._packet_handlers.items() if k not in removed}
    read_limit = [int(arg.split("=", 1)[1]) for arg in sys.argv[5:] if arg.startswith("--read-limit=")]
    if read_limit:
        class Limits:
            def __init__(self, malformed):
                self._malformed = malformed

            def encode(self, _version):
                # Largest packet, read, write; open handles (0: not limited).
                if self._malformed:
                    return UInt64(256 * 1024)
                return UInt64(256 * 1024) + UInt64(read_limit[0]) + UInt64(256 * 1024 - 1024) + UInt64(0)

        async def limits(sftp_handler, packet):
            packet.check_end()
            return Limits(sftp_handler._server._faults.get("malformed_limits", False))

        name = b"limits@openssh.com"
        handler._extensions = handler._extensions + [(name, b"1")]
        handler._packet_handlers = {**handler._packet_handlers, name: limits}
        handler._return_types = {**handler._return_types, name: FXP_EXTENDED_REPLY}

    # Answers to requests nobody sent, or sent twice, around each read (see "unsolicited_answers" and
    # "repeated_answers"); unsolicited IDs count down from the top, far from any a client uses.
    process_packet = handler._process_packet
    unsolicited_ids = iter(range(0xFFFFFFFF, 0, -1))

    async def answering_unasked(sftp_handler, pkttype, pktid, packet):
        faults = getattr(sftp_handler._server, "_faults", {})
        if pkttype == FXP_READDIR and "oversized_listing" in faults:
            head = UInt32(1 << 30) + Byte(FXP_NAME) + UInt32(pktid)
            sftp_handler._writer.write(head + bytes(faults["oversized_listing"]))
            return
        if pkttype == FXP_READ and faults.get("unsolicited_answers"):
            sftp_handler.send_packet(FXP_DATA, None, UInt32(next(unsolicited_ids)), String(bytes(250 * 1024)))
        await process_packet(sftp_handler, pkttype, pktid, packet)
        if pkttype == FXP_READ and faults.get("repeated_answers"):
            sftp_handler.send_packet(FXP_STATUS, None, UInt32(pktid), UInt32(FX_OK), String(""), String(""))

    handler._process_packet = answering_unasked

    # Answers to READDIR requests as a hostile server sends them (see "listing_answers" and
    # "unasked_listing_answer").
    async def answering_listings(sftp_handler, pkttype, pktid, packet):
        server = sftp_handler._server
        faults = getattr(server, "_faults", {})
        if pkttype == FXP_READDIR and server._armed("unasked_listing_answer"):
            server._used.add("unasked_listing_answer")
            sftp_handler.send_packet(FXP_NAME, None, UInt32(next(unsolicited_ids)), UInt32(0))
        mode = faults.get("listing_answers") if pkttype == FXP_READDIR else None
        if mode is None:
            await answering_unasked(sftp_handler, pkttype, pktid, packet)
            return
        send = sftp_handler.send_packet
        answers = []
        sftp_handler.send_packet = lambda *answer: answers.append(answer)
        try:
            await answering_unasked(sftp_handler, pkttype, pktid, packet)
        finally:
            sftp_handler.send_packet = send
        for answer in answers:
            if mode == "malformed" and answer[0] == FXP_NAME:
                count = int.from_bytes(answer[3][:4], "big")
                answer = (FXP_NAME, None, UInt32(pktid), UInt32(count + 1) + answer[3][4:])
            send(*answer)
            if mode == "repeated":
                send(*answer)

    handler._process_packet = answering_listings

    # "swapped_answers": each answer held back until the next one has gone out.
    process_in_order = handler._process_packet

    async def answering_swapped(sftp_handler, pkttype, pktid, packet):
        faults = getattr(sftp_handler._server, "_faults", {})
        if faults.get("swapped_answers") and not hasattr(sftp_handler, "_held_answers"):
            send = sftp_handler.send_packet
            held = []
            timer = []

            def release():
                timer.clear()
                while held:
                    send(*held.pop(0))

            def holding(*answer):
                if not held:
                    held.append(answer)
                    timer.append(asyncio.get_running_loop().call_later(0.02, release))
                    return
                send(*answer)
                for pending in timer:
                    pending.cancel()
                release()

            sftp_handler._held_answers = held
            sftp_handler.send_packet = holding
        await process_in_order(sftp_handler, pkttype, pktid, packet)

    handler._process_packet = answering_swapped

    key_path = os.path.join(state, "host_key")
    if not os.path.exists(key_path):
        asyncssh.generate_private_key("ssh-ed25519").write_private_key(key_path)
    host_key = asyncssh.read_private_key(key_path)

    class PasswordServer(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, given):
            return username == user and given == password

        if "--no-sftp" in sys.argv[5:]:
            def session_requested(self):
                return NoSftpSession()

    class NoSftpSession(asyncssh.SSHServerSession):
        def subsystem_requested(self, subsystem):
            return False

    class ConnectionState:
        def __init__(self):
            self.faults = {}
            self.used = set()
            self.written = 0
            self.read = 0
            self.reads = 0
            self.passes = 0
            self.handle_lengths = {}

    class FaultServer(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root.encode())
            self._connection = chan.get_connection()
            self._channel = chan
            # One state for all the SFTP channels of a connection: a client that spreads its requests
            # over several channels meets each fault once, at the same byte counts.
            shared = getattr(self._connection, "_fault_state", None)
            if shared is None:
                shared = ConnectionState()
                faults_path = os.path.join(state, "faults.json")
                if os.path.exists(faults_path):
                    with open(faults_path) as faults:
                        shared.faults = json.load(faults)
                self._connection._fault_state = shared
            self._state = shared
            self._faults = shared.faults
            self._count("sftp-channels")
            self._used = shared.used
            if self._faults.get("refuse_sftp"):
                chan.close()

        def _reached(self, name):
            with open(os.path.join(state, "reached-" + name), "w") as marker:
                marker.write("1")

        def _armed(self, name):
            return name in self._faults and name not in self._used

        async def _pause(self, name):
            self._used.add(name)
            self._reached(name)
            release = os.path.join(state, "release-" + name)
            while not os.path.exists(release):
                await asyncio.sleep(0.02)

        def _drop(self, name):
            self._used.add(name)
            self._reached(name)
            self._connection.abort()

        async def open(self, path, pflags, attrs):
            if "refuse_open" in self._faults and self._faults["refuse_open"].encode() in path:
                raise asyncssh.SFTPFailure("failure")
            if self._armed("pause_on_open") and self._faults["pause_on_open"].encode() in path:
                await self._pause("pause_on_open")
            if self._faults.get("ignore_open_mode"):
                attrs = asyncssh.SFTPAttrs(permissions=0o644)
            file_obj = super().open(path, pflags, attrs)
            self._state.handle_lengths[id(file_obj)] = os.fstat(file_obj.fileno()).st_size
            return file_obj

        def _write_error_text(self):
            if "stderr_per_block" in self._faults:
                self._channel.write_stderr(bytes(self._faults["stderr_per_block"]))

        async def write(self, file_obj, offset, data):
            self._write_error_text()
            for name in ("drop_after_written", "pause_after_written"):
                if self._armed(name) and self._state.written + len(data) >= self._faults[name]:
                    keep = max(0, self._faults[name] - self._state.written)
                    super().write(file_obj, offset, data[:keep])
                    file_obj.flush()
                    self._state.written += keep
                    data, offset = data[keep:], offset + keep
                    if name.startswith("drop"):
                        self._drop(name)
                        await asyncio.Event().wait()
                    await self._pause(name)
            super().write(file_obj, offset, data)
            self._state.written += len(data)
            lengths = self._state.handle_lengths
            lengths[id(file_obj)] = max(lengths.get(id(file_obj), 0), offset + len(data))

        async def read(self, file_obj, offset, size):
            self._write_error_text()
            if offset == 0:
                self._state.passes += 1
            if offset >= os.fstat(file_obj.fileno()).st_size:
                self._count("reads-past-end")
            self._note_largest_read(size)
            asked = size
            if "short_reads" in self._faults:
                size = min(size, self._faults["short_reads"])
            if self._faults.get("handle_lengths"):
                size = max(0, min(size, self._state.handle_lengths.get(id(file_obj), 0) - offset))
            if "read_caps" in self._faults:
                caps = self._faults["read_caps"]
                size = min(size, caps[self._state.reads % len(caps)])
                self._state.reads += 1
            data = super().read(file_obj, offset, size)
            if len(data) < asked and offset + len(data) < os.fstat(file_obj.fileno()).st_size:
                self._count("short-answers")
            if (self._armed("pause_at_end_of_pass") and not data
                    and self._state.passes == self._faults["pause_at_end_of_pass"]):
                await self._pause("pause_at_end_of_pass")
                data = super().read(file_obj, offset, size)
            if self._armed("drop_after_read") and self._state.read + len(data) > self._faults["drop_after_read"]:
                self._drop("drop_after_read")
                await asyncio.Event().wait()
            if self._armed("pause_after_read") and self._state.read + len(data) > self._faults["pause_after_read"]:
                await self._pause("pause_after_read")
                data = super().read(file_obj, offset, size)
            self._state.read += len(data)
            return data

        def setstat(self, path, attrs):
            if self._faults.get("refuse_setstat"):
                raise asyncssh.SFTPPermissionDenied("Permission denied")
            return super().setstat(path, attrs)

        def fsetstat(self, file_obj, attrs):
            if self._faults.get("refuse_setstat"):
                raise asyncssh.SFTPPermissionDenied("Permission denied")
            return super().fsetstat(file_obj, attrs)

        def fstat(self, file_obj):
            if self._faults.get("refuse_fstat"):
                raise asyncssh.SFTPNoSuchFile("No such file")
            return super().fstat(file_obj)

        async def fsync(self, file_obj):
            if self._armed("pause_on_fsync"):
                await self._pause("pause_on_fsync")
            super().fsync(file_obj)

        def listdir(self, path):
            def entry(name):
                return asyncssh.SFTPName(name, attrs=asyncssh.SFTPAttrs(permissions=0o100644, size=1))

            if "listing_entries" in self._faults:
                return [entry(b"entry-%d" % i) for i in range(self._faults["listing_entries"])]
            names = super().listdir(path)
            return names + [entry(name.encode()) for name in self._faults.get("extra_names", [])]

        @staticmethod
        def _note_largest_read(size):
            path = os.path.join(state, "largest-read")
            if not os.path.exists(path) or int(open(path).read()) < size:
                with open(path, "w") as out:
                    out.write(str(size))

        @staticmethod
        def _count(name):
            path = os.path.join(state, name)
            count = int(open(path).read()) if os.path.exists(path) else 0
            with open(path, "w") as out:
                out.write(str(count + 1))

        async def _publish(self, step):
            if self._armed("pause_before_rename"):
                await self._pause("pause_before_rename")
            step()
            if self._armed("pause_after_rename"):
                await self._pause("pause_after_rename")

        @staticmethod
        def _link(old, new):
            try:
                os.link(old, new)
            except FileExistsError:
                raise asyncssh.SFTPFailure("failure") from None

        async def rename(self, oldpath, newpath):
            old, new = self.map_path(oldpath), self.map_path(newpath)

            def refusing():
                self._link(old, new)
                os.unlink(old)

            await self._publish((lambda: os.rename(old, new)) if self._faults.get("replacing_rename") else refusing)

        async def posix_rename(self, oldpath, newpath):
            old, new = self.map_path(oldpath), self.map_path(newpath)
            await self._publish(lambda: os.replace(old, new))

        async def link(self, oldpath, newpath):
            old, new = self.map_path(oldpath), self.map_path(newpath)
            await self._publish(lambda: self._link(old, new))

    async def serve():
        server = await asyncssh.listen(
            "127.0.0.1", 0, server_host_keys=[host_key], server_factory=PasswordServer,
            sftp_factory=None if "--no-sftp" in sys.argv[5:] else FaultServer, allow_scp=False)
        ready = {"port": server.sockets[0].getsockname()[1], "fingerprint": host_key.get_fingerprint("sha256")}
        with open(os.path.join(state, "ready.json.tmp"), "w") as out:
            json.dump(ready, out)
        os.rename(os.path.join(state, "ready.json.tmp"), os.path.join(state, "ready.json"))
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
