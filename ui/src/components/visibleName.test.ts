import { nameParts, visibleName } from "./visibleName";

describe("visibleName", () => {
  it.each<[string, string]>([
    ["report.pdf", "report.pdf"],
    // a right-to-left override that would make an executable read as a picture
    ["holiday\u202Egpj.exe", "holiday\\u202Egpj.exe"],
    ["a\nb\tc\rd", "a\\u000Ab\\u0009c\\u000Dd"],
    ["\u0000\u001f\u007f\u0085\u009f", "\\u0000\\u001F\\u007F\\u0085\\u009F"],
    ["\u200e\u200f\u061c\u202a\u202b\u202c\u202d", "\\u200E\\u200F\\u061C\\u202A\\u202B\\u202C\\u202D"],
    ["\u2066x\u2067y\u2068z\u2069", "\\u2066x\\u2067y\\u2068z\\u2069"],
    ["line\u2028para\u2029", "line\\u2028para\\u2029"],
    // characters that draw nothing
    ["a\u200bb\u00adc\u2060d\ufeffe", "a\\u200Bb\\u00ADc\\u2060d\\uFEFFe"],
    // spaces at either end cannot be seen; spaces inside a name can
    ["readme.txt ", "readme.txt\\u0020"],
    ["  lead", "\\u0020\\u0020lead"],
    ["a b", "a b"],
    [" ", "\\u0020"],
    // ordinary text of every script stays as it is, joiners included
    ["ünïcode 名前 שלום.md", "ünïcode 名前 שלום.md"],
    ["👩\u200d💻 notes", "👩\u200d💻 notes"],
    ["می\u200cخواهم", "می\u200cخواهم"],
    ["", ""],
  ])("%j is shown as %j", (name, expected) => {
    expect(visibleName(name)).toBe(expected);
  });

  it("splits a name into plain runs and one escaped part per character", () => {
    expect(nameParts("a\u202E\u202Eb")).toEqual([
      { text: "a", escaped: false },
      { text: "\\u202E", escaped: true },
      { text: "\\u202E", escaped: true },
      { text: "b", escaped: false },
    ]);
  });
});
