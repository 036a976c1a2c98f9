import {
  dropAction,
  extractionDestination,
  RECENT_LIMIT,
  withRecent,
  withSources,
  type DropState,
} from "./pageRules";

describe("the extraction destination", () => {
  it.each([
    ["/home/ana/backup.tar.gz", "/srv/out", "/srv/out/backup-extracted"],
    ["/home/ana/.zip", "/srv/out", "/srv/out/archive-extracted"],
    ["/home/ana/Photos.TGZ", "/srv/out/", "/srv/out/Photos-extracted"],
    ["/home/ana/data.tar.GZ", "/srv", "/srv/data-extracted"],
    ["/home/ana/release.v2.Zip", "/", "/release.v2-extracted"],
    ["/home/ana/a.tar.tar", "/srv", "/srv/a.tar-extracted"],
    ["C:\\Users\\ana\\report.tar", "D:\\", "D:\\report-extracted"],
    ["C:\\Users\\ana\\report.tar", "D:\\Out", "D:\\Out\\report-extracted"],
  ])("of %s in %s is %s", (archive, folder, destination) => {
    expect(extractionDestination(archive, folder)).toBe(destination);
  });
});

describe("drops", () => {
  const ready: DropState = {
    visible: true,
    busy: false,
    extracting: false,
    uploadPending: false,
    segment: "Inspect",
  };

  it.each<[string, Partial<DropState>, string[], ReturnType<typeof dropAction>]>([
    ["one archive on Inspect", {}, ["/a.zip"], { kind: "inspect", path: "/a.zip" }],
    [
      "any single file on Inspect (the back end judges it)",
      {},
      ["/notes.txt"],
      { kind: "inspect", path: "/notes.txt" },
    ],
    ["two files on Inspect", {}, ["/a.zip", "/b.zip"], { kind: "one-at-a-time" }],
    ["two files on Create", { segment: "Create" }, ["/a", "/b"], { kind: "add", paths: ["/a", "/b"] }],
    ["nothing", {}, [], { kind: "ignore" }],
    ["a hidden page", { visible: false }, ["/a.zip"], { kind: "ignore" }],
    ["a busy page", { busy: true }, ["/a.zip"], { kind: "ignore" }],
    ["an open extract dialog", { extracting: true }, ["/a.zip"], { kind: "ignore" }],
    ["a pending upload", { uploadPending: true }, ["/a.zip"], { kind: "ignore" }],
    ["a pending upload on Create", { uploadPending: true, segment: "Create" }, ["/a"], { kind: "ignore" }],
  ])("%s", (_, state, paths, action) => {
    expect(dropAction({ ...ready, ...state }, paths)).toEqual(action);
  });
});

describe("create sources", () => {
  it("keep the first occurrence of each path in the order of arrival", () => {
    expect(withSources([], ["/a", "/b", "/a"])).toEqual(["/a", "/b"]);
    expect(withSources(["/a", "/b"], ["/c", "/b", "/a", "/d"])).toEqual(["/a", "/b", "/c", "/d"]);
    expect(withSources(["/a"], ["/A"])).toEqual(["/a", "/A"]);
  });
});

describe("the recent shelf", () => {
  it("puts the newest first, keeps no duplicate and holds at most 16", () => {
    let recent: string[] = [];
    for (let index = 0; index < 20; index += 1) recent = withRecent(recent, `/a/${index}.zip`);
    expect(recent).toHaveLength(RECENT_LIMIT);
    expect(recent[0]).toBe("/a/19.zip");
    expect(recent.at(-1)).toBe("/a/4.zip");

    recent = withRecent(recent, "/a/10.zip");
    expect(recent).toHaveLength(16);
    expect(recent.slice(0, 3)).toEqual(["/a/10.zip", "/a/19.zip", "/a/18.zip"]);
    expect(recent.filter((path) => path === "/a/10.zip")).toHaveLength(1);
  });
});
