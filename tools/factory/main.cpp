// orvane-factory: writes the factory macro chunks and instrument folder descriptions into the bundle.
#include <cstring>
#include <exception>
#include <iostream>

#include "tools/factory/FactoryBuilder.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--bundle") != 0) {
        std::cerr << "usage: orvane-factory --bundle DIR\n";
        return 2;
    }
    try {
        orvane::tools::factory::WriteFactoryContent(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "orvane-factory: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
