import type { SftpProfile } from "../bridge";
import { isPlainName } from "./localName";
import { sameTarget, targetOf } from "./model";
import {
  DISCARD_ACTIVE,
  DISCARD_UPLOAD_ELSEWHERE,
  discardPlan,
  nextJob,
  RETRY_REFUSED,
  retryRefusal,
} from "./rules";
import { job, SERVER_A, SERVER_B } from "./testJobs";

const onA = { profile: SERVER_A, connected: true };

describe("targets", () => {
  it.each<[string, Partial<SftpProfile>, boolean]>([
    ["the same server with other secrets", { password: "other", privateKeyPath: "/k" }, true],
    ["another host", { host: "files.example.org" }, false],
    ["a host with surrounding spaces", { host: " files.example.com" }, false],
    ["another port", { port: 2222 }, false],
    ["another user", { username: "bob" }, false],
    ["a replaced host key", { expectedFingerprint: "SHA256:other" }, false],
  ])("%s is the same target: %s", (_, change, same) => {
    expect(sameTarget(targetOf(SERVER_A), targetOf({ ...SERVER_A, ...change }))).toBe(same);
  });

  it("keeps no secret in a target", () => {
    expect(Object.keys(targetOf(SERVER_A))).toEqual(["host", "port", "username", "expectedFingerprint"]);
  });
});

describe("the runner's choice", () => {
  const forB = job({}, SERVER_B);
  const firstA = job();
  const secondA = job();

  it.each<[string, Parameters<typeof nextJob>, string | undefined]>([
    ["none while disconnected", [[firstA], { profile: SERVER_A, connected: false }, undefined], undefined],
    ["none while a job runs", [[firstA, secondA], onA, "running"], undefined],
    [
      "the first queued job of this server, skipping another server's",
      [[forB, firstA, secondA], onA, undefined],
      firstA.id,
    ],
    [
      "another server's job once connected to it",
      [[forB, firstA], { profile: SERVER_B, connected: true }, undefined],
      forB.id,
    ],
    ["none when only another server's job waits", [[forB], onA, undefined], undefined],
    [
      "only a queued job",
      [
        [job({ status: "failed" }), job({ status: "interrupted" }), job({ status: "finished" }), secondA],
        onA,
        undefined,
      ],
      secondA.id,
    ],
  ])("takes %s", (_, [jobs, connection, running], expected) => {
    expect(nextJob(jobs, connection, running)?.id).toBe(expected);
  });
});

describe("refusals", () => {
  it.each<[string, Parameters<typeof retryRefusal>[1], string | undefined]>([
    ["connected to its server", onA, undefined],
    ["disconnected", { profile: SERVER_A, connected: false }, RETRY_REFUSED],
    ["connected elsewhere", { profile: SERVER_B, connected: true }, RETRY_REFUSED],
    [
      "connected after the host key was replaced",
      { profile: { ...SERVER_A, expectedFingerprint: "SHA256:new" }, connected: true },
      RETRY_REFUSED,
    ],
  ])("retry while %s: %s", (_, connection, refusal) => {
    expect(retryRefusal(job({ status: "failed" }), connection)).toBe(refusal);
  });

  const upload = (status: string) => job({ status: status as never });
  const download = (status: string) => job({ status: status as never, direction: "download" });
  const away = { profile: SERVER_A, connected: false };

  it.each<[string, ReturnType<typeof job>, Parameters<typeof discardPlan>[1], unknown]>([
    ["an active job", upload("active"), onA, { refused: DISCARD_ACTIVE }],
    ["a queued job, without the back end", upload("queued"), away, { backEnd: "none" }],
    ["a failed download, disconnected", download("failed"), away, { backEnd: "download" }],
    ["an interrupted upload on its server", upload("interrupted"), onA, { backEnd: "upload" }],
    [
      "an interrupted upload, disconnected",
      upload("interrupted"),
      away,
      { refused: DISCARD_UPLOAD_ELSEWHERE },
    ],
    [
      "a failed upload on another server",
      upload("failed"),
      { profile: SERVER_B, connected: true },
      { refused: DISCARD_UPLOAD_ELSEWHERE },
    ],
  ])("discarding %s", (_, subject, connection, plan) => {
    expect(discardPlan(subject, connection, undefined)).toEqual(plan);
  });

  it("refuses to discard the running job even before its status shows it", () => {
    const queued = job();
    expect(discardPlan(queued, onA, queued.id)).toEqual({ refused: DISCARD_ACTIVE });
  });
});

describe("names a server lists", () => {
  it.each<[string, boolean]>([
    ["report.pdf", true],
    [".profile", true],
    ["...", true],
    ["naïve ☃.txt", true],
    ["", false],
    [".", false],
    ["..", false],
    ["../../.config/autostart/x", false],
    ["a/b", false],
    ["/etc/passwd", false],
    ["..\\..\\AppData\\evil.exe", false],
    ["C:\\Windows\\x", false],
    ["nul\0byte", false],
  ])("%j is a plain local name: %s", (name, plain) => {
    expect(isPlainName(name)).toBe(plain);
  });
});
