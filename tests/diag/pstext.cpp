// Prints the diagnosis's inventory script, so the script tests can parse it.
#include <iostream>

#include "diag/diag.hpp"

int main() {
    std::cout << raz::diag::inventoryScript();
    return std::cout ? 0 : 1;
}
