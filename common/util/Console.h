// What the console is: whether the program's standard streams are terminals.
#pragma once

// True when standard input is a terminal, where a person types the answers.
bool standardInputIsTerminal();
// True when standard output is a terminal, where a person reads what the program prints.
bool standardOutputIsTerminal();
