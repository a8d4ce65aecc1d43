// The application object and start-up land here.
namespace app { int placeholder() { return 0; } }
