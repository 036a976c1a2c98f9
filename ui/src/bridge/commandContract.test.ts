// The command boundary's contract: the back end's command table, as `vellart-cmd --commands` prints it,
// against CommandMap in commands.ts, read with the TypeScript checker. Runs against the test build
// (VELLART_TEST_BUILD, as scripts/test sets it, else build/test at the repository root); without it,
// the test is skipped outside scripts/test and fails inside it.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import ts from "typescript";

type Presence = "required" | "optional";
/** A command's argument keys, each with whether the command needs it. */
type Arguments = Record<string, Presence>;

interface TableRow {
  name: string;
  thread: "main" | "worker";
  arguments: Arguments;
}

const UI = path.resolve(import.meta.dirname, "../..");
const BUILD = process.env.VELLART_TEST_BUILD ?? path.join(UI, "../build/test");
const VELLART_CMD = path.join(BUILD, "bin", process.platform === "win32" ? "vellart-cmd.exe" : "vellart-cmd");
const COMMANDS_TS = path.join(UI, "src/bridge/commands.ts");

function backEndTable(): Map<string, Arguments> {
  const rows = JSON.parse(execFileSync(VELLART_CMD, ["--commands"], { encoding: "utf8" })) as TableRow[];
  return new Map(rows.map((row) => [row.name, row.arguments]));
}

/** CommandMap's commands with their args' keys: optional when marked `?` or when they accept null. */
function pageMap(): Map<string, Arguments> {
  const program = ts.createProgram([COMMANDS_TS], { strict: true, noEmit: true, skipLibCheck: true });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(COMMANDS_TS);
  const map = source?.statements.find(
    (statement): statement is ts.InterfaceDeclaration =>
      ts.isInterfaceDeclaration(statement) && statement.name.text === "CommandMap",
  );
  if (!map) throw new Error(`No CommandMap interface in ${COMMANDS_TS}.`);
  const commands = new Map<string, Arguments>();
  for (const command of checker.getTypeAtLocation(map).getProperties()) {
    const args = checker.getTypeOfSymbol(command).getProperty("args");
    if (!args) throw new Error(`CommandMap's "${command.name}" has no args.`);
    const keys: Arguments = {};
    for (const key of checker.getTypeOfSymbol(args).getProperties()) {
      const type = checker.getTypeOfSymbol(key);
      const acceptsNull = type.isUnion() && type.types.some((member) => member.flags & ts.TypeFlags.Null);
      const optional = (key.flags & ts.SymbolFlags.Optional) !== 0 || acceptsNull;
      keys[key.name] = optional ? "optional" : "required";
    }
    commands.set(command.name, keys);
  }
  return commands;
}

const TABLE = "the command table (commands/commands.cpp)";
const PAGE = "CommandMap (ui/src/bridge/commands.ts)";

/** Every difference between the two sides, each naming the command, the key and the side that lacks it. */
function differences(table: Map<string, Arguments>, page: Map<string, Arguments>): string[] {
  const found: string[] = [];
  for (const name of table.keys())
    if (!page.has(name)) found.push(`"${name}" is in ${TABLE} but not in ${PAGE}.`);
  for (const [name, pageKeys] of page) {
    const tableKeys = table.get(name);
    if (!tableKeys) {
      found.push(`"${name}" is in ${PAGE} but not in ${TABLE}.`);
      continue;
    }
    for (const key of Object.keys(tableKeys))
      if (!(key in pageKeys)) found.push(`"${name}" argument "${key}" is in ${TABLE} but not in ${PAGE}.`);
    for (const [key, presence] of Object.entries(pageKeys)) {
      const declared = tableKeys[key];
      if (declared === undefined)
        found.push(`"${name}" argument "${key}" is in ${PAGE} but not in ${TABLE}.`);
      else if (declared !== presence)
        found.push(`"${name}" argument "${key}" is ${declared} in ${TABLE} but ${presence} in ${PAGE}.`);
    }
  }
  return found;
}

const built = existsSync(VELLART_CMD);

describe("the command boundary", () => {
  it.runIf(!built && process.env.VELLART_TEST_BUILD !== undefined)("has the test build's vellart-cmd", () => {
    expect.fail(`${VELLART_CMD} is missing; build the test preset first.`);
  });

  it.runIf(built)("has the same commands and argument keys on both sides", () => {
    const table = backEndTable();
    expect(table.size).toBeGreaterThan(0);
    expect(differences(table, pageMap())).toEqual([]);
  });
});
