/*
 * Hands the command-line arguments to trv::RunProgram and returns its result as the exit code.
 */
#include "startup/bmTRV518.h"

int main(int argc, char *argv[])
{
    return trv::RunProgram(argc, argv);
}
