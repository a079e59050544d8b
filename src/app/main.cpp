#include "app/entry.h"

int main(int argc, char** argv) { return app::runServer({argv + (argc > 0 ? 1 : 0), argv + argc}); }
