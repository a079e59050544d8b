// Runs the host tests in a network namespace of their own, with loopback as
// its only interface: the scripted models listen there, and a host that
// tries to reach any other address fails at once instead of waiting. Root
// makes the namespace itself; anyone else through a user namespace.
import { spawnSync } from "node:child_process";

// ioctl(SIOCSIFFLAGS) sets IFF_UP | IFF_RUNNING on lo: a new namespace's
// loopback starts down, and Python is there without iproute2.
const loopbackUp =
  'import socket, fcntl, struct; fcntl.ioctl(socket.socket(), 0x8914, struct.pack("16sh", b"lo", 0x41))';
const user = process.getuid() === 0 ? [] : ["--map-root-user"];
const run = spawnSync(
  "unshare",
  [...user, "--net", "sh", "-c", 'python3 -c "$0" && exec node --test --test-reporter=spec "$@"', loopbackUp]
    .concat(process.argv.slice(2)),
  { stdio: "inherit" },
);
if (run.error) throw run.error;
process.exit(run.status ?? 1);
