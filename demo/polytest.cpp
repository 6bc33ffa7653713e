#include "core/polyini.h"

int main() { polyInit(); }
