import type { SftpProfile } from "../bridge";
import type { TransferJob } from "./model";

// Profiles and jobs for the queue's tests.

export const SERVER_A: SftpProfile = {
  host: "files.example.com",
  port: 22,
  username: "ana",
  expectedFingerprint: "SHA256:7Jd0tK1mN0cJ1l0m9fN8yVdO7cT4rS1aQ2bP3cR4sT5",
  password: "secret",
};

export const SERVER_B: SftpProfile = { ...SERVER_A, host: "backup.example.com" };

export function targetFields({ host, port, username, expectedFingerprint }: SftpProfile) {
  return { host, port, username, expectedFingerprint };
}

let counter = 0;

export function job(fields: Partial<TransferJob> = {}, server: SftpProfile = SERVER_A): TransferJob {
  counter += 1;
  return {
    direction: "upload",
    localPath: `/home/ana/file-${counter}.bin`,
    remotePath: `upload/file-${counter}.bin`,
    size: 2048,
    target: targetFields(server),
    id: `00000000-0000-4000-8000-${String(counter).padStart(12, "0")}`,
    status: "queued",
    done: 0,
    resumed: 0,
    ...fields,
  };
}
