import { crumbsOf, parseTypedPath, type TypedPath } from "./pathInput";

describe("crumbsOf", () => {
  it.each<[string, boolean, Array<[string, string]>]>([
    ["/", true, [["/", "/"]]],
    [
      "/srv/www",
      true,
      [
        ["/", "/"],
        ["srv", "/srv"],
        ["www", "/srv/www"],
      ],
    ],
    [
      "/srv//www/",
      true,
      [
        ["/", "/"],
        ["srv", "/srv"],
        ["www", "/srv/www"],
      ],
    ],
    [".", true, [[".", "."]]],
    [
      "projects/web",
      true,
      [
        ["projects", "projects"],
        ["web", "projects/web"],
      ],
    ],
    [
      "/home/ana/Documents",
      false,
      [
        ["/", "/"],
        ["home", "/home"],
        ["ana", "/home/ana"],
        ["Documents", "/home/ana/Documents"],
      ],
    ],
    [
      "C:\\Users\\ana",
      false,
      [
        ["C:\\", "C:\\"],
        ["Users", "C:\\Users"],
        ["ana", "C:\\Users\\ana"],
      ],
    ],
    [
      "\\\\server\\share\\docs",
      false,
      [
        ["\\\\server\\share\\", "\\\\server\\share\\"],
        ["docs", "\\\\server\\share\\docs"],
      ],
    ],
    // a remote name may hold a backslash
    [
      "/srv/a\\b",
      true,
      [
        ["/", "/"],
        ["srv", "/srv"],
        ["a\\b", "/srv/a\\b"],
      ],
    ],
    ["", false, []],
  ])("%j (remote %s)", (path, remote, expected) => {
    expect(crumbsOf(path, remote).map((crumb) => [crumb.label, crumb.path])).toEqual(expected);
  });
});

describe("parseTypedPath", () => {
  it.each<[string, boolean, string, TypedPath]>([
    ["/var/www", true, "/home/ana", { path: "/var/www" }],
    ["  /var/www/  ", true, "/home/ana", { path: "/var/www" }],
    ["/var/./www/../log", true, "/home/ana", { path: "/var/log" }],
    ["/..", true, "/home/ana", { path: "/" }],
    ["web", true, "/home/ana", { path: "/home/ana/web" }],
    ["../bob", true, "/home/ana", { path: "/home/bob" }],
    ["web/", true, ".", { path: "web" }],
    ["", true, "/home/ana", { problem: "Type a folder path." }],
    ["/tmp", false, "/home/ana", { path: "/tmp" }],
    ["C:\\Users", false, "C:\\", { path: "C:\\Users" }],
    ["\\\\server\\share", false, "C:\\", { path: "\\\\server\\share" }],
    ["Documents", false, "/home/ana", { problem: "Type a full path, starting at / or at a drive." }],
    ["/a\0b", false, "/", { problem: "A path cannot contain a NUL character." }],
  ])("%j (remote %s, in %j)", (text, remote, current, expected) => {
    expect(parseTypedPath(text, remote, current)).toEqual(expected);
  });
});
