// TEAM NOTE (delete with this placeholder): before writing this file read /work/TEAM-RULES.md, the team rules for every developer: never mention the spec or its Parts in code, comments, tests or commits; commit only your own paths with `git commit -- <paths>`; build only in your own build dir.
// PLACEHOLDER: tests land with the code page table.
