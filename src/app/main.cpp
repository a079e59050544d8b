#include "app/entry.h"

int main() { return app::runServer(); }
