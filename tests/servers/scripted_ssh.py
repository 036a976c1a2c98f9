"""What the scripted SSH servers of the tests (Debian's python3-asyncssh) share: an SFTP server rooted in a
folder, and listening on 127.0.0.1 on a free port with a fresh Ed25519 host key, whose public half goes to
a file; the port is the first line of standard output, then the server runs until it is terminated."""

import asyncio

import asyncssh


def rooted_sftp_server(root):
    """An SFTP server class that serves `root` as "/"."""

    class RootedSFTPServer(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root.encode())

    return RootedSFTPServer


def serve(host_key_pub, server_factory, sftp_factory, **options):
    """Listens with `server_factory` signing in and `sftp_factory` serving SFTP (no SCP); `options` go to
    asyncssh.listen."""

    async def listen():
        key = asyncssh.generate_private_key("ssh-ed25519")
        key.write_public_key(host_key_pub)
        server = await asyncssh.listen(
            "127.0.0.1", 0, server_host_keys=[key], server_factory=server_factory,
            sftp_factory=sftp_factory, allow_scp=False, **options)
        print(server.sockets[0].getsockname()[1], flush=True)
        await server.wait_closed()

    asyncio.run(listen())
