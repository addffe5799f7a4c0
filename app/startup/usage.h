// The program's long options: --help (the full usage) and --version.
#pragma once

#include <cstdio>
#include <string>

// The program's name in this edition: "fixdesk" or "fixdesk6".
const char* programName();

// The full usage: every option, the environment, the files and where they
// live, the windowed monitor's keys and the exit codes.
void printFullHelp(std::FILE* out);

// One line: the program, its edition and the project's version.
void printVersion(std::FILE* out);
// That line without its end, as the files the program writes name it.
std::string versionText();
