/* A stand-in for libudev that has every function the player looks up except
 * udev_monitor_enable_receiving, so that the lookup's failure path runs on a real library. */

void* udev_new(void) { return 0; }
void* udev_unref(void) { return 0; }
void* udev_enumerate_new(void) { return 0; }
void* udev_enumerate_add_match_subsystem(void) { return 0; }
void* udev_enumerate_add_match_property(void) { return 0; }
void* udev_enumerate_scan_devices(void) { return 0; }
void* udev_enumerate_get_list_entry(void) { return 0; }
void* udev_enumerate_unref(void) { return 0; }
void* udev_list_entry_get_name(void) { return 0; }
void* udev_list_entry_get_next(void) { return 0; }
void* udev_device_new_from_syspath(void) { return 0; }
void* udev_device_get_devnode(void) { return 0; }
void* udev_device_get_devpath(void) { return 0; }
void* udev_device_get_sysname(void) { return 0; }
void* udev_device_get_sysnum(void) { return 0; }
void* udev_device_get_syspath(void) { return 0; }
void* udev_device_get_action(void) { return 0; }
void* udev_device_get_property_value(void) { return 0; }
void* udev_device_get_sysattr_value(void) { return 0; }
void* udev_device_get_parent(void) { return 0; }
void* udev_device_unref(void) { return 0; }
void* udev_monitor_new_from_netlink(void) { return 0; }
void* udev_monitor_filter_add_match_subsystem_devtype(void) { return 0; }
void* udev_monitor_get_fd(void) { return 0; }
void* udev_monitor_receive_device(void) { return 0; }
