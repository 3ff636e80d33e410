/*
 * Maps numeric event ids to the names sent in a statistics body. Installation errors share one
 * table with the other event families and reach their rows by adding 6000 to the error code. The
 * table is constant and built at compile time, so lookups from several threads need no lock.
 */
#include "installer/statistics/stat_events.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace installer::statisctics {
namespace {

// The names go into the body's "name" field exactly as spelled here, including the ones with
// hyphens and 6022, which has no "im_" prefix. Ids may have gaps: there is no row for 6006, so
// error code 6 has no name. The search does not depend on the rows' order, but of two rows with
// the same id only the first would ever be found.
constexpr std::pair<stat_event, std::string_view> event_names[] = {
    {6, "memory_state"},
    {7, "memory_state_limit"},
    {8, "u_im_network_communication"},
    {9, "u_im_network_error"},
    {10, "u_im_network_http_code"},
    {11, "u_im_network_parsing_error"},
    {12, "u_im_network_api_error"},
    {13, "u_network_decompression_error"},
    {14, "u_network_compression_ignored"},
    {1000, "im_network_communication"},
    {1001, "im_network_error"},
    {1002, "im_network_http_code"},
    {1003, "im_network_parsing_error"},
    {1004, "im_network_api_error"},
    {2000, "im_reg_login_phone"},
    {2001, "im_reg_login_uin"},
    {2002, "im_reg_sms_resend"},
    {2003, "im_reg_error_code"},
    {2004, "im_reg_error_uin"},
    {2005, "im_reg_error_code_sms"},
    {2006, "im_reg_error_code_2fa"},
    {3000, "messages_from_created_to_sent"},
    {3001, "messages_from_created_to_delivered"},
    {4000, "im_crash"},
    {5000, "im-text-sticker-suggested"},
    {5001, "im-text-sticker-used"},
    {5002, "stickers_smartreply_appear_in_input"},
    {5003, "stickers_smartreply_sticker_sent"},
    {5004, "smartreply_text_appear_in_input"},
    {5005, "smartreply_text_sent"},
    {5006, "stickers_suggests_appear_in_input"},
    {5007, "stickers_suggested_sticker_sent"},
    {5008, "settingsscr_smartreply_action"},
    {5009, "stickers_download_per_second"},
    {6000, "im_installer_ok"},
    {6001, "im_installer_open_files_archive"},
    {6002, "im_installer_create_product_folder"},
    {6003, "im_installer_open_file_for_write"},
    {6004, "im_installer_write_file"},
    {6005, "im_installer_start_exe"},
    {6007, "im_installer_open_registry_key"},
    {6008, "im_installer_set_registry_value"},
    {6009, "im_installer_get_registry_value"},
    {6010, "im_installer_create_registry_key"},
    {6011, "im_installer_copy_installer"},
    {6012, "im_installer_get_special_folder"},
    {6013, "im_installer_write_to_uninstall"},
    {6014, "im_installer_copy_installer_to_temp"},
    {6015, "im_installer_get_temp_path"},
    {6016, "im_installer_get_temp_file_name"},
    {6017, "im_installer_get_module_name"},
    {6018, "im_installer_start_installer_from_temp"},
    {6019, "im_installer_invalid_installer_pack"},
    {6020, "im_installer_terminate_connect_timeout"},
    {6021, "im_installer_terminate_procid_rcvd"},
    {6022, "installer_terminate_open_proc_failed"},
    {6023, "im_installer_terminate_shutdown_sent"},
    {6024, "im_installer_terminate_abnormal_open_proc_failed"},
    {6025, "im_installer_terminate_abnormal_wait_timeout"},
    {6026, "im_installer_generate_guid"},
    {6027, "im_installer_move_file"},
    {7000, "im_network_fallback_to_auto_dns_resolve"},
    {7001, "im_network_dns_resolve_err_during_manual_resolving"},
    {7002, "im_network_dns_resolve_err_during_auto_resolving"},
    {7003, "im_network_dns_resolve_err_during_workaround"},
};
// Adding or removing a row means changing this count as well, or the build stops.
static_assert(std::size(event_names) == 65, "the event-name table has 65 rows");

}  // namespace

// Searches the rows one after another. The view points at a string literal, so it stays valid for
// the whole run and the caller need not copy it; an unknown id gives a view of length 0.
std::string_view get_stat_event_name(stat_event event) {
  const auto* row = std::find_if(std::begin(event_names), std::end(event_names),
                                 [event](const auto& r) { return r.first == event; });
  return row == std::end(event_names) ? std::string_view{} : row->second;
}

// Code 1 gives 6001, "im_installer_open_files_archive". Codes 0 to 27 except 6 land on the
// installer rows.
std::string_view get_error_event_name(const installer::error& error) { return get_stat_event_name(error.code() + 6000); }

}  // namespace installer::statisctics
