import type { TransferJob, TransferStatus } from "./model";

export const SEGMENTS = ["All", "Active", "Needs attention", "Finished"] as const;
export type Segment = (typeof SEGMENTS)[number];

const MEMBERS: Record<Exclude<Segment, "All">, readonly TransferStatus[]> = {
  Active: ["active", "queued", "paused"],
  "Needs attention": ["failed", "interrupted"],
  Finished: ["finished"],
};

export function jobsIn(segment: Segment, jobs: readonly TransferJob[]): readonly TransferJob[] {
  if (segment === "All") return jobs;
  const members = MEMBERS[segment];
  return jobs.filter((job) => members.includes(job.status));
}

/** "1 transfer · direct SFTP", "3 transfers · direct SFTP". */
export function countLine(count: number): string {
  return `${count} ${count === 1 ? "transfer" : "transfers"} · direct SFTP`;
}
