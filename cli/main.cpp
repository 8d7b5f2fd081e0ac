#include "cli/commandline.h"

int main(int argc, char *argv[])
{
    return cli::main(argc, argv);
}
