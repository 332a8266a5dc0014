// PowerShell checks without PowerShell: the tree-sitter PowerShell grammar parses a text, and
// the result tells where it does not parse, where it uses operators that Windows PowerShell
// 5.1 (the one every Windows 10/11 has) lacks, and which commands it calls with which named
// parameters, so callers can hold them against the documented ones (see cmdlets.mjs).
//
//   import { syntaxProblems, commandProblems, powerShellProblems } from './lib/psparse.mjs';
//   assert.deepEqual(powerShellProblems(text), []);
import Parser from 'tree-sitter';
import PowerShell from 'tree-sitter-powershell/bindings/node/index.js';

import { cmdletModule, cmdletParameters, commonParameters } from './cmdlets.mjs';

const parser = new Parser();
parser.setLanguage(PowerShell);

const where = (node) => `${node.startPosition.row + 1}:${node.startPosition.column + 1}`;
const snippet = (text) => text.split(/\r?\n/)[0].slice(0, 60);

function* nodes(root) {
  const stack = [root];
  while (stack.length) {
    const n = stack.pop();
    yield n;
    for (let i = n.childCount - 1; i >= 0; i--) stack.push(n.child(i));
  }
}

// The syntax tree of a text and what the checks below need from it.
export function parsePowerShell(text) {
  const tree = parser.parse(text);
  const errors = [];
  const chains = [];
  const commands = [];
  const functions = new Set();
  for (const n of nodes(tree.rootNode)) {
    if (n.type === 'ERROR') errors.push({ at: where(n), text: snippet(n.text) });
    else if (n.isMissing) errors.push({ at: where(n), text: `missing ${n.type}` });
    else if (n.type === 'pipeline_chain_tail') chains.push({ at: where(n), text: snippet(n.text) });
    else if (n.type === 'function_statement') {
      const name = n.children.find((c) => c.type === 'function_name');
      if (name) functions.add(name.text.toLowerCase());
    } else if (n.type === 'command') {
      const name = n.childForFieldName('command_name');
      if (!name) continue;
      const parameters = [];
      // Each named parameter (lower case) with the text of the element after it, or null when
      // another parameter or nothing follows (a switch).
      const args = {};
      const elements = n.childForFieldName('command_elements');
      const parts = (elements ? elements.children : []).filter((e) => e.type !== 'command_argument_sep');
      parts.forEach((e, i) => {
        if (e.type !== 'command_parameter') return;
        const p = e.text.replace(/^-/, '').replace(/:$/, '');
        parameters.push(p);
        const next = parts[i + 1];
        args[p.toLowerCase()] = next && next.type !== 'command_parameter' ? next.text : null;
      });
      commands.push({ at: where(n), name: name.text, parameters, args, node: n });
    }
  }
  return { tree, errors, chains, commands, functions };
}

// Where the text does not parse, and PowerShell 7 pipeline chains ("&&", "||"), which Windows
// PowerShell rejects.
export function syntaxProblems(text) {
  const { errors, chains } = parsePowerShell(text);
  return [
    ...errors.map((e) => `${e.at}: does not parse: ${e.text}`),
    ...chains.map((c) => `${c.at}: "&&"/"||" exist only in PowerShell 7: ${c.text}`),
  ];
}

// Commands that are neither functions of the text nor in the reviewed cmdlet table, and named
// parameters that a cmdlet does not document. Names must be written out in full (no
// abbreviations), in any letter case.
export function commandProblems(text) {
  const { commands, functions } = parsePowerShell(text);
  const problems = [];
  for (const c of commands) {
    const key = c.name.toLowerCase();
    if (functions.has(key)) continue;
    const documented = cmdletParameters.get(key);
    if (!documented) {
      problems.push(`${c.at}: ${c.name} is not in the reviewed cmdlet table`);
      continue;
    }
    for (const p of c.parameters) {
      const k = p.toLowerCase();
      if (!documented.has(k) && !commonParameters.has(k)) {
        problems.push(`${c.at}: ${c.name} has no parameter -${p}`);
      }
    }
  }
  return problems;
}

export function powerShellProblems(text) {
  return [...syntaxProblems(text), ...commandProblems(text)];
}

// How every PowerShell text of the program begins (src/run/psprelude.hpp): module auto-loading
// off on the first line, so that no module of the user's is ever loaded by naming a command,
// then the modules it uses imported by their path under the system folder, which PowerShell
// takes from Windows and not from the environment.
export const autoloadOff = "$PSModuleAutoloadingPreference = 'None'";
export const moduleFolder =
  "$pastaModulos = [Environment]::SystemDirectory + '\\WindowsPowerShell\\v1.0\\Modules\\'";
const importForm = /^Import-Module -Name \(\$pastaModulos \+ '[A-Za-z.]+'\)(, \(\$pastaModulos \+ '[A-Za-z.]+'\))* -ErrorAction Stop$/;

// Where a text would load a module of the user's: it does not start with auto-loading off,
// imports a module by name (or another way than the one form above), sets the module folder
// anywhere but on its second line, or uses a cmdlet whose module it does not import.
export function moduleProblems(text) {
  const problems = [];
  const lines = text.split(/\r?\n/);
  if (lines[0] !== autoloadOff) problems.push(`1:1: the first line is not ${autoloadOff}`);
  const folderSet = (text.match(/\$pastaModulos\s*=/g) ?? []).length;
  if (folderSet !== 0 && (lines[1] !== moduleFolder || folderSet !== 1))
    problems.push(`2:1: the module folder is not set once, on the second line, as ${moduleFolder}`);
  const { commands, functions } = parsePowerShell(text);
  const imported = new Set();
  for (const c of commands) {
    const key = c.name.toLowerCase();
    if (key === 'ipmo') problems.push(`${c.at}: imports with the alias ipmo`);
    if (key !== 'import-module') continue;
    if (!importForm.test(c.node.text) || folderSet !== 1) {
      problems.push(`${c.at}: imports a module by name or another path: ${c.node.text.slice(0, 80)}`);
      continue;
    }
    for (const m of c.node.text.matchAll(/'([A-Za-z.]+)'/g)) imported.add(m[1]);
  }
  for (const c of commands) {
    const key = c.name.toLowerCase();
    if (functions.has(key) || key === 'ipmo') continue;
    const module = cmdletModule.get(key);
    if (module === undefined) problems.push(`${c.at}: ${c.name} has no module in the table`);
    else if (module !== null && !imported.has(module))
      problems.push(`${c.at}: ${c.name} needs ${module} imported`);
  }
  return problems;
}
