/*
 * Keeps one shared service table, built empty on first use.
 */
#include "app/shell_services.h"

ShellServices& GetShellServices() {
  static ShellServices services;
  return services;
}
