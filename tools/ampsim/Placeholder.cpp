// Keeps the library non-empty until the simulator lands.
namespace ampsim { int placeholder() { return 0; } }
