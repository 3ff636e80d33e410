// The stand-in messenger: a program that the installer installs, starts and
// closes. It stays running until it is ended; "/startup" is accepted (the
// messenger's autostart switch) and changes nothing here.

#include <QCoreApplication>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  return app.exec();
}
